/*
 * A stand-alone window that collects a client's connection and envelope values, runs the rules
 * test on a worker thread and shows the outcome. RunTest reads the fields on the interface thread,
 * sets running_ and starts worker_. The worker calls the static Test, which touches no widget, and
 * queues Show back to the window. Show joins the worker, clears running_ and fills the results,
 * the two match grids and the problems list; the worker is also joined before a new one starts and
 * in the destructor.
 */
#include "pages/access/rules_tester_window.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "drivers/driver_registry.h"
#include "editing/frames/confirmation.h"
#include "editing/grid_qt/rulezzz_meter.h"
#include "editing/grid_qt/simple_grid.h"
#include "foundation/error_log.h"
#include "pages/access/level_cells.h"
#include "pages/context/page_context.h"
#include "platform/codepage.h"
#include "rules/pattern_files.h"
#include "rules/store.h"

namespace quillon::pages {

namespace {

// Keys of the rows of the two grids: the kind of entry, its pattern, and under kLevelKey + field
// the level (-4..-1, 1..4) of each field shown.
constexpr int32_t kTypeKey = 1;
constexpr int32_t kMatchPatternKey = 2;
// Level keys are kLevelKey plus a field number from rules, which keeps them apart from the type
// and pattern keys. FillGrid sets one for every field from kLocal to kImap in both grids, though
// each grid shows only some of them.
constexpr int32_t kLevelKey = 10;

struct TGridColumn {
  int32_t key;
  const char16_t* caption;
  int width;
  bool level;
};

constexpr TGridColumn kConnectionColumns[] = {
    {kTypeKey, u"Type", 130, false},
    {kMatchPatternKey, u"Pattern", 170, false},
    {kLevelKey + rules::kSmtp, u"SMTP", 60, true},
    {kLevelKey + rules::kPop3, u"POP", 60, true},
    {kLevelKey + rules::kImap, u"Imap", 60, true},
};
constexpr TGridColumn kAddressColumns[] = {
    {kTypeKey, u"Type", 190, false},
    {kMatchPatternKey, u"Pattern", 170, false},
    {kLevelKey + rules::kLocal, u"Local", 60, true},
    {kLevelKey + rules::kRelay, u"Relay", 60, true},
};

// Unlike the rule pages' version, entered values are trimmed of surrounding white space before
// conversion to the code page.
std::string ToStored(const QString& text) {
  return platform::WideToAnsi(text.trimmed().toStdU16String());
}

QString FromStored(const std::string& text) {
  return QString::fromStdU16String(platform::AnsiToWide(text));
}

// Adds one column per entry of the given array, whose size N is deduced. Level columns hold
// integers and are drawn by PaintLevelCell on the grid's base colour instead of as text.
template <size_t N>
TSimpleGrid* NewMatchGrid(QWidget* parent, const TGridColumn (&columns)[N]) {
  auto* grid = new TSimpleGrid(parent);
  for (const TGridColumn& c : columns) {
    TDataColumn& column = grid->Model().AddColumn();
    column.key = c.key;
    column.SetCaption(c.caption);
    column.SetWidth(c.width);
    if (c.level) {
      column.kind = TColumnKind::kInteger;
      column.owner_draw = true;
    }
  }
  grid->OnOwnerDrawItem = [grid](TDataItem& item, const TDataColumn& column, QPainter& painter,
                                 const QRect& rect) {
    PaintLevelCell(painter, rect, item.GetInt(column.key), grid->palette().color(QPalette::Base));
  };
  grid->setMinimumHeight(90);
  return grid;
}

TRulezzzMeter* NewResultMeter(QWidget* parent) {
  auto* meter = new TRulezzzMeter(parent);
  meter->SetRange(-4, 4);
  meter->SetSquareSize(10);
  // It shows a result; it is not an input.
  meter->setFocusPolicy(Qt::NoFocus);
  meter->setAttribute(Qt::WA_TransparentForMouseEvents);
  return meter;
}

}  // namespace

TRulesTesterWindow::TRulesTesterWindow(TDrivers& drivers, std::string server_folder,
                                       QWidget* parent)
    : QWidget(parent, Qt::Window), drivers_(drivers), server_folder_(std::move(server_folder)) {
  setWindowTitle(tr("Rules Tester"));
  // The window deletes itself when closed, and its destructor then waits for a running worker.
  setAttribute(Qt::WA_DeleteOnClose);

  // The values tested.
  auto* inputs = new QGroupBox(tr("Connection and envelope"), this);
  ip_ = new QLineEdit(inputs);
  host_ = new QLineEdit(inputs);
  auth_ = new QCheckBox(tr("&Authentication was done"), inputs);
  mail_from_ = new QLineEdit(inputs);
  rcpt_to_ = new QLineEdit(inputs);
  auto* form = new QFormLayout(inputs);
  form->addRow(tr("&IP address:"), ip_);
  form->addRow(tr("&Host:"), host_);
  form->addRow(QString(), auth_);
  form->addRow(tr("&MAIL FROM:"), mail_from_);
  form->addRow(tr("&RCPT TO:"), rcpt_to_);

  test_ = new QPushButton(tr("&Test it!"), this);
  test_->setDefault(true);
  details_button_ = new QPushButton(tr("&Details"), this);
  details_button_->setCheckable(true);
  auto* close = new QPushButton(tr("&Close"), this);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(test_);
  buttons->addWidget(details_button_);
  buttons->addStretch();
  buttons->addWidget(close);

  // The combined results.
  results_ = new QGroupBox(tr("Results"), this);
  smtp_text_ = new QLabel(results_);
  pop_text_ = new QLabel(results_);
  imap_text_ = new QLabel(results_);
  smtp_meter_ = NewResultMeter(results_);
  pop_meter_ = NewResultMeter(results_);
  imap_meter_ = NewResultMeter(results_);
  auto* results_layout = new QGridLayout(results_);
  const struct {
    const char* caption;
    QLabel* text;
    TRulezzzMeter* meter;
  } result_rows[] = {{"SMTP:", smtp_text_, smtp_meter_},
                     {"POP:", pop_text_, pop_meter_},
                     {"IMAP:", imap_text_, imap_meter_}};
  for (int row = 0; row < 3; ++row) {
    results_layout->addWidget(new QLabel(tr(result_rows[row].caption), results_), row, 0);
    results_layout->addWidget(result_rows[row].meter, row, 1);
    results_layout->addWidget(result_rows[row].text, row, 2);
  }
  results_layout->setColumnStretch(2, 1);
  // The results stay hidden until a test finishes without a recipient problem.
  results_->setVisible(false);

  // The entries that matched, and what could not be used.
  details_ = new QWidget(this);
  connection_grid_ = NewMatchGrid(details_, kConnectionColumns);
  address_grid_ = NewMatchGrid(details_, kAddressColumns);
  problems_label_ = new QLabel(tr("Problems:"), details_);
  problems_ = new QPlainTextEdit(details_);
  problems_->setReadOnly(true);
  problems_->setMaximumHeight(90);
  auto* details_layout = new QVBoxLayout(details_);
  details_layout->setContentsMargins(0, 0, 0, 0);
  details_layout->addWidget(new QLabel(tr("Connection rules: "), details_));
  details_layout->addWidget(connection_grid_, 1);
  details_layout->addWidget(new QLabel(tr("Address rules (SMTP):  "), details_));
  details_layout->addWidget(address_grid_, 1);
  details_layout->addWidget(problems_label_);
  details_layout->addWidget(problems_);
  // The details open through the Details button, or on their own when a test reports problems; the
  // problems box shows only when it has text.
  details_->setVisible(false);
  problems_label_->setVisible(false);
  problems_->setVisible(false);

  auto* top = new QHBoxLayout;
  top->addWidget(inputs, 1);
  top->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(results_);
  layout->addWidget(details_, 1);

  connect(test_, &QPushButton::clicked, this, [this] { RunTest(); });
  connect(details_button_, &QPushButton::toggled, this, [this](bool on) {
    details_->setVisible(on);
    // Room for both grids with their columns.
    if (on) resize(std::max(width(), 600), std::max(height(), 620));
  });
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  // Return in any of the four text fields runs the test, as the default button does.
  for (QLineEdit* edit : {ip_, host_, mail_from_, rcpt_to_})
    connect(edit, &QLineEdit::returnPressed, this, [this] { RunTest(); });
  resize(600, 320);
}

TRulesTesterWindow::~TRulesTesterWindow() {
  if (worker_.joinable()) worker_.join();
}

// Problems from reading the configuration come first, then those from compiling the rules. With an
// empty server folder, the default PatternFileReader is used and the TPatternFiles object is not
// consulted.
TRulesTesterWindow::TOutcome TRulesTesterWindow::Test(TDrivers& drivers,
                                                      const std::string& server_folder,
                                                      const rules::TTestInput& input) {
  TOutcome outcome;
  const rules::TRulesConfig config = rules::ReadRulesConfig(drivers, outcome.problems);
  // Pattern files are read only from the server folder of this machine.
  const rules::TPatternFiles files(server_folder.empty() ? "." : server_folder);
  const rules::TRulesTester tester(
      config, rules::LocalUsersOf(drivers),
      server_folder.empty() ? rules::PatternFileReader() : files.Reader());
  outcome.problems.insert(outcome.problems.end(), tester.Problems().begin(),
                          tester.Problems().end());
  outcome.result = tester.Test(input);
  return outcome;
}

void TRulesTesterWindow::RunTest() {
  // A click or Return during a test does nothing. The input is copied into the thread's lambda, so
  // later edits do not affect a running test.
  if (running_) return;
  rules::TTestInput input;
  input.ip = ToStored(ip_->text());
  input.host = ToStored(host_->text());
  input.authenticated = auth_->isChecked();
  input.mail_from = ToStored(mail_from_->text());
  input.rcpt_to = ToStored(rcpt_to_->text());
  // A worker whose Show has already run may still be joinable. It is joined before worker_ is
  // reassigned, because assigning to a joinable std::thread terminates the program.
  if (worker_.joinable()) worker_.join();
  running_ = true;
  test_->setEnabled(false);
  setCursor(Qt::BusyCursor);
  worker_ = std::thread([this, input] {
    // The outcome is held in a shared pointer captured by the queued call, so it lives until Show
    // has run on the interface thread.
    auto outcome = std::make_shared<TOutcome>(Test(drivers_, server_folder_, input));
    // Queued to the window, which waits for this thread before it goes.
    QMetaObject::invokeMethod(
        this, [this, outcome] { Show(*outcome); }, Qt::QueuedConnection);
  });
}

// Clears the rows first, then adds one per match between BeginUpdate and EndUpdate. Each level is
// the field's code, cut from the packed levels by FieldCode and turned into a level by
// LevelOfCode.
void TRulesTesterWindow::FillGrid(TSimpleGrid& grid, const std::vector<rules::TMatchRow>& rows) {
  TDataGrid& model = grid.Model();
  model.Clear();
  model.BeginUpdate();
  for (const rules::TMatchRow& row : rows) {
    TDataItem& item = model.Add();
    item.SetStr(kTypeKey, row.type);
    item.SetStr(kMatchPatternKey, row.pattern);
    for (int field = rules::kLocal; field <= rules::kImap; ++field)
      item.SetInt(kLevelKey + field, rules::LevelOfCode(rules::FieldCode(row.levels, field)));
  }
  model.EndUpdate();
}

void TRulesTesterWindow::Show(const TOutcome& outcome) {
  // The queued call is the worker's last step, so this join waits only for its return. Only after
  // the join is running_ cleared and the button enabled again.
  if (worker_.joinable()) worker_.join();
  running_ = false;
  test_->setEnabled(true);
  unsetCursor();

  const rules::TTestResult& result = outcome.result;
  FillGrid(*connection_grid_, result.connection_rows);
  FillGrid(*address_grid_, result.address_rows);
  QStringList problems;
  // Each problem goes both to the error log and to the problems box.
  for (const std::string& problem : outcome.problems) {
    ReportError(problem);
    problems << FromStored(problem);
  }
  problems_->setPlainText(problems.join('\n'));
  problems_label_->setVisible(!problems.isEmpty());
  problems_->setVisible(!problems.isEmpty());
  // What could not be used shows at once.
  if (!problems.isEmpty()) details_button_->setChecked(true);

  // A recipient problem hides the results, shows the message in a box and puts focus on RCPT TO.
  // Otherwise each service gets its text, and its level is shown on the meter.
  if (result.recipient_problem != rules::RecipientProblem::kNone) {
    results_->setVisible(false);
    Confirmations().Inform(result.message);
    rcpt_to_->setFocus(Qt::OtherFocusReason);
  } else {
    smtp_text_->setText(FromStored(result.smtp_text));
    pop_text_->setText(FromStored(result.pop_text));
    imap_text_->setText(FromStored(result.imap_text));
    smtp_meter_->SetValue(rules::LevelOfCode(rules::FieldCode(result.levels, rules::kSmtp)));
    pop_meter_->SetValue(rules::LevelOfCode(rules::FieldCode(result.levels, rules::kPop3)));
    imap_meter_->SetValue(rules::LevelOfCode(rules::FieldCode(result.levels, rules::kImap)));
    results_->setVisible(true);
  }
  // Called after either path, once the grids and the problems list are filled.
  if (OnTestShown) OnTestShown();
}

TRulesTesterWindow* OpenRulesTester(TPageContext& context, QWidget* parent) {
  // A remote connection passes an empty folder, so no pattern file is read from this machine. The
  // window is shown without blocking and returned; it deletes itself on close.
  auto* window = new TRulesTesterWindow(context.drivers,
                                        context.Remote() ? "" : context.server_folder, parent);
  window->show();
  return window;
}

}  // namespace quillon::pages
