/*
 * Builds the page for how the server reaches the Internet from the dial-up row table, then adds
 * what the rows cannot hold. It adds a LAN or dial-up radio pair above everything, a connection
 * combo at the top of the connection group, and three number-and-unit time controls in the connect
 * and disconnect group. The base page binds the table rows, while each added control loads and
 * stores through its own extra value. UpdateEnabled runs on the radio toggles and on check clicks.
 * It disables the three groups unless dial-up is chosen, and greys each dependent row until its
 * check is set.
 */
#include "general_pages.h"

#include <QGroupBox>
#include <QHBoxLayout>

namespace quillon::pages {
namespace {

using K = TRowKind;

// Section that every row and every extra value on this page reads and writes.
constexpr char kDun[] = "DUN";
// These group names are also the lookup keys for Form and Group, so the constructor and
// UpdateEnabled must pass the same constants.
constexpr char kConnection[] = "Dial-up connection";
constexpr char kDialing[] = "Dialing";
constexpr char kWhen[] = "Connect and disconnect";

// How the server reaches the Internet: over the local network or a dial-up connection, and
// when it dials and hangs up.
constexpr TOptionRow kRows[] = {
    {nullptr, kConnection, "&Mode:", kDun, "DUN_ConnMode", K::kCombo, 1,
     "Don't use existing connections|Use only selected connection|Use any existing connection"},
    {nullptr, kConnection, "Use Specific Dial-up &Settings", kDun, "DUN_UseSpecSettings", K::kCheck,
     0},
    {nullptr, kConnection, "&User Name:", kDun, "DUN_UserName", K::kText},
    {nullptr, kConnection, "Pass&word:", kDun, "DUN_UserPass", K::kPassword},
    {nullptr, kConnection, "Doma&in:", kDun, "DUN_Domain", K::kText},
    {nullptr, kDialing, "&Pause between dials (seconds):", kDun, "DUN_DialPause", K::kNumber, 60},
    {nullptr, kDialing, "Maximum number of &retries:", kDun, "DUN_DialRetries", K::kNumber, 3},
    {nullptr, kDialing, "Timeout b&etween series of dial errors (seconds):", kDun,
     "DUN_TrySeriesTimeout", K::kNumber, 600},
    {nullptr, kWhen, "Connect if number of addressees in the &queue exeeds:", kDun,
     "DUN_ConnOnMsgAddrCntEnabled", K::kCheck, 0},
    {nullptr, kWhen, nullptr, kDun, "DUN_ConnOnMsgAddrCnt", K::kNumber, 100, "",
     TRowNote::kUnderCheck},
    {nullptr, kWhen, "Connect if there is a message waiting &for:", kDun,
     "DUN_ConnOnWaitTimeEnabled", K::kCheck, 0},
    {nullptr, kWhen, "Do not close connection on server stop", kDun, "DUN_DontCloseConnOnStop",
     K::kCheck, 0},
};

// Row of widget in form, or -1 when the widget is not in that form, as QFormLayout reports it.
int RowOf(QFormLayout* form, QWidget* widget) {
  int row = -1;
  QFormLayout::ItemRole role;
  form->getWidgetPosition(widget, &row, &role);
  return row;
}

}  // namespace

std::span<const TOptionRow> NetworkingOptionRows() {
  return kRows;
}

TNetworkingOptionsPage::TNetworkingOptionsPage(TRefHolder<TOptions> options,
                                               TConnections connections, QWidget* parent)
    : TTablePage(std::move(options), kRows, parent) {
  // The choice of network above the table's groups.
  auto* choice = new QWidget(this);
  auto* choice_layout = new QVBoxLayout(choice);
  choice_layout->setContentsMargins(0, 0, 0, 0);
  lan_ = new QRadioButton(QStringLiteral("&Local Area Network or manual connection"), choice);
  dial_up_ = new QRadioButton(QStringLiteral("Use &Dial-up Networking Connection"), choice);
  choice_layout->addWidget(lan_);
  choice_layout->addWidget(dial_up_);
  // Index 0 puts the radio pair ahead of every group of this untabbed page.
  TabLayout(nullptr)->insertWidget(0, choice);
  for (QRadioButton* button : {lan_, dial_up_}) {
    // Either toggle reruns UpdateEnabled, so switching to LAN greys the three dial-up groups at
    // once.
    connect(button, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
  }
  // DUN_Enabled is stored from the radio pair rather than bound as a table row, with false passed
  // as its default.
  AddExtra(std::make_unique<TRadioFlagExtra>(lan_, dial_up_, kDun, "DUN_Enabled", false));

  QFormLayout* connection_form = Form(nullptr, kConnection);
  // The connection group already exists here, because the Mode row created it through Form.
  connection_ = new QComboBox(Group(nullptr, kConnection));
  auto* connection_label = new QLabel(QStringLiteral("&Connection:"), Group(nullptr, kConnection));
  connection_label->setBuddy(connection_);
  // Row 0 places the connection combo above the Mode row.
  connection_form->insertRow(0, connection_label, connection_);
  AddExtra(
      std::make_unique<TChoiceExtra>(connection_, std::move(connections), kDun, "DUN_Connection"));

  QFormLayout* when = Form(nullptr, kWhen);
  // One past the wait check, so the caption-less wait-time control sits just under the check it
  // depends on.
  int row = RowOf(when, Control("DUN_ConnOnWaitTimeEnabled")) + 1;
  AddSeconds(when, row, nullptr, "DUN_ConnOnWaitTime", 3600);
  // Looked up after the first insert, which shifted the rows below it. Inserting at this row
  // pushes the stop check down, so both disconnect controls land above it: auto at row, force at
  // row + 1.
  row = RowOf(when, Control("DUN_DontCloseConnOnStop"));
  AddSeconds(when, row, "Auto-&disconnect after idle time of:", "DUN_AutoDisconnectTime", 600);
  AddSeconds(when, row + 1, "Force d&isconnect after:", "DUN_ForceDisconnectTime", 3600);
  FinishLayout();
}

QWidget* TNetworkingOptionsPage::AddSeconds(QFormLayout* form, int row, const char* caption,
                                            const char* key, int32_t default_value) {
  // Always the connect and disconnect group, whatever form is passed. The holder keeps the number
  // edit and its unit combo on one line.
  QWidget* box = Group(nullptr, kWhen);
  auto* holder = new QWidget(box);
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  // Without a label, the validation message names the key instead, e.g. DUN_ConnOnWaitTime stays
  // as it is.
  QLineEdit* value = NewNumberEdit(holder, PlainCaption(caption != nullptr ? caption : key));
  auto* unit = new QComboBox(holder);
  unit->addItems(TimeUnitItems());
  layout->addWidget(value);
  layout->addWidget(unit);
  layout->addStretch(1);
  if (caption != nullptr) {
    auto* label = new QLabel(QString::fromUtf8(caption), box);
    label->setBuddy(value);
    form->insertRow(row, label, holder);
  } else {
    // Empty label, so the control lines up under the check above it.
    form->insertRow(row, QString(), holder);
  }
  // Recorded so SecondsControls can find the pair by key; UpdateEnabled relies on this for the
  // wait-time control.
  seconds_.push_back({key, {value, unit}});
  // The edit and unit pair is loaded and stored for key through this extra, with default_value
  // passed as its default.
  AddExtra(std::make_unique<TUnitSecondsExtra>(value, unit, kDun, key, default_value));
  return holder;
}

std::pair<QLineEdit*, QComboBox*> TNetworkingOptionsPage::SecondsControls(
    std::string_view key) const {
  // Linear search by key; a pair of nulls when the key was never added.
  for (const auto& [name, controls] : seconds_) {
    if (name == key) return controls;
  }
  return {nullptr, nullptr};
}

void TNetworkingOptionsPage::UpdateEnabled() {
  const bool dial_up = dial_up_->isChecked();
  // Disabling a group box disables everything inside it, so the per-row enabling below only shows
  // when dial-up is chosen.
  for (const char* group : {kConnection, kDialing, kWhen}) {
    Group(nullptr, group)->setEnabled(dial_up);
  }
  const bool specific = IsChecked("DUN_UseSpecSettings");
  for (const char* key : {"DUN_UserName", "DUN_UserPass", "DUN_Domain"}) {
    EnableRow(key, specific);
  }
  EnableRow("DUN_ConnOnMsgAddrCnt", IsChecked("DUN_ConnOnMsgAddrCntEnabled"));
  // The edit's parent is the holder built in AddSeconds, so this greys the edit and its unit combo
  // together.
  SecondsControls("DUN_ConnOnWaitTime")
      .first->parentWidget()
      ->setEnabled(IsChecked("DUN_ConnOnWaitTimeEnabled"));
}

}  // namespace quillon::pages
