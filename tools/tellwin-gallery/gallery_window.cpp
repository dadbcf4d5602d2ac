/*
 * Builds the gallery's main window. A users list page sits in a group box on the left of a
 * splitter; the server-options page and a rating meter, with a label echoing its value, sit on the
 * right. Save and Revert act on both pages. Load binds the pages to their data once the window
 * exists, and closeEvent lets the window close only when both pages allow it. The users page
 * reports its read progress in the status bar.
 */
#include "tools/tellwin-gallery/gallery_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include "editing/frames_qt/options_page.h"
#include "editing/grid_qt/rulezzz_meter.h"

namespace quillon::gallery {
namespace {

// Three keys of the server's options: the host name (shown in Unicode, stored in ASCII), whether
// the server logs to files (which enables the note about the log folder), and the SMTP port.
class TServerOptionsPage : public TQtOptionsPage {
 public:
  // The page takes over the options holder.
  explicit TServerOptionsPage(TRefHolder<TOptions> options) : TQtOptionsPage(std::move(options)) {
    auto* form = new QFormLayout;
    PageLayout()->addLayout(form);
    auto* host = new QLineEdit(this);
    auto* log_to_file = new QCheckBox(QStringLiteral("&Log to files"), this);
    auto* log_note = new QLabel(QStringLiteral("Logs go to the server's log folder."), this);
    auto* port = new QLineEdit(this);
    // The validator is parented to the edit, so it goes with it; only 1 to 65535 can be entered.
    port->setValidator(new QIntValidator(1, 65535, port));
    form->addRow(QStringLiteral("Mail server &host name"), host);
    form->addRow(log_to_file);
    form->addRow(log_note);
    form->addRow(QStringLiteral("SMTP &port"), port);
    // The tag lets EnableTagged switch the note along with the check box.
    SetWidgetTag(log_note, kLogTag);
    BindEdit(host, TLinkKind::Text, "Common", "MailServerHostName", std::string(), HostConverter);
    BindCheck(log_to_file, TLinkKind::Check, "Common", "LogToFile", false,
              [this, log_to_file] { EnableTagged(kLogTag, log_to_file->isChecked()); });
    // Port 25 is the default, used when the key is absent.
    BindEdit(port, TLinkKind::Integer, "SMTP", "Port", 25);
  }

 private:
  // Needs only to be distinct from any other tag used on this page.
  static constexpr int kLogTag = 1;
};

}  // namespace

TGalleryWindow::TGalleryWindow(const QString& domain_name, TUsers* users,
                               TRefHolder<TOptions> options)
    : users_(users) {
  setWindowTitle(QStringLiteral("Quillon Configurator - framework gallery"));

  users_page_ = new TUsersPage;
  auto* users_box = new QGroupBox(QStringLiteral("Users of %1").arg(domain_name));
  auto* users_layout = new QVBoxLayout(users_box);
  users_layout->addWidget(users_page_);

  options_page_ = new TServerOptionsPage(std::move(options));
  auto* options_box = new QGroupBox(QStringLiteral("Options"));
  auto* options_layout = new QVBoxLayout(options_box);
  options_layout->addWidget(options_page_);

  auto* meter_box = new QGroupBox(QStringLiteral("Rule weight"));
  auto* meter_layout = new QHBoxLayout(meter_box);
  meter_ = new TRulezzzMeter(meter_box);
  // With the range -4 to 4, a hidden zero and a start value of -2, the meter opens with two
  // negative squares.
  meter_->SetRange(-4, 4);
  meter_->SetShowZero(false);
  // The squares are as tall as a text line, so the meter scales with the font.
  meter_->SetSquareSize(fontMetrics().height());
  meter_->SetValue(-2);
  meter_->setFocusPolicy(Qt::StrongFocus);
  meter_value_ = new QLabel(meter_box);
  meter_layout->addWidget(meter_);
  meter_layout->addWidget(meter_value_, 1);
  // The label follows every change; the call below fills it in before the first change.
  auto show_value = [this](int value) { meter_value_->setText(QString::number(value)); };
  connect(meter_, &TRulezzzMeter::valueChanged, this, show_value);
  show_value(meter_->Value());

  auto* side = new QWidget;
  auto* side_layout = new QVBoxLayout(side);
  side_layout->addWidget(options_box);
  side_layout->addWidget(meter_box);
  side_layout->addStretch(1);

  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->addWidget(users_box);
  splitter->addWidget(side);
  // Extra width is shared 3:2 between the users and the side column.
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);

  auto* buttons = new QDialogButtonBox;
  QPushButton* revert = buttons->addButton(QStringLiteral("&Revert"), QDialogButtonBox::ResetRole);
  QPushButton* save = buttons->addButton(QStringLiteral("&Save"), QDialogButtonBox::ApplyRole);
  connect(revert, &QPushButton::clicked, this, [this] {
    users_page_->Revert();
    options_page_->Revert();
  });
  connect(save, &QPushButton::clicked, this, [this] {
    // Users are applied only when their page validates; the options are applied either way.
    if (users_page_->Validate(true)) users_page_->Apply();
    options_page_->Apply();
  });

  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->addWidget(splitter, 1);
  layout->addWidget(buttons);
  setCentralWidget(central);

  status_ = new QLabel;
  statusBar()->addWidget(status_, 1);
  // The users page reports the number of rows read so far.
  users_page_->OnProgress = [this](int rows) {
    status_->setText(QStringLiteral("%1 users read").arg(rows));
  };

  // Size in font units: 80 widths of 'M' by 45 lines, so a 10-pixel em and 16-pixel lines give 800
  // by 720.
  const int em = fontMetrics().horizontalAdvance(QLatin1Char('M'));
  resize(80 * em, 45 * fontMetrics().height());
}

TGalleryWindow::~TGalleryWindow() = default;

void TGalleryWindow::Load() {
  options_page_->SetObject(nullptr);
  // The page takes up its first row once the first rows are in.
  users_page_->SetObject(users_);
}

void TGalleryWindow::closeEvent(QCloseEvent* event) {
  // The && stops early, so the options page is not asked when the users page refuses.
  if (users_page_->CanLeave() && options_page_->CanLeave()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace quillon::gallery
