/*
 * Builds the logging options page: a parameters tab with a main form and two boxes of session
 * check boxes, and a scrolling tab with one box per log file. The rows are generated: fifteen
 * fixed ones, then five per log file in FileKey order, each file's five placed in its own form.
 * Form indices, row places and controls_ indices must line up, which UpdateEnabling relies on when
 * it walks the files' rows five at a time.
 */
#include "pages/service_options/log_page.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

namespace quillon::pages::service {
namespace {

constexpr char kSection[] = "Common";
// Groups the database login and its password, which UpdateEnabling enables with the Log To DB
// check.
constexpr int kDbTag = 1;
// Places: the parameters' boxes, then one box per log file.
enum Place { kMain, kSessions, kSkipContents, kFirstFile };

TOptionRow Check(const char* caption, const char* key, bool on, int place = kMain) {
  return CheckRow(caption, kSection, key, on, place);
}

// Each prefix starts its file's five keys, so "Smtp" gives SmtpLogSplitMode through
// SmtpLogPurgeToFolder.
constexpr TLogFile kLogFiles[] = {
    {"Pop", "POP.LOG"},       {"Smtp", "SMTP.LOG"},       {"Imap", "IMAP.LOG"},
    {"Post", "Post.LOG"},     {"LPost", "LPost.LOG"},     {"Session", "Session.LOG"},
    {"RPop", "RPOP.LOG"},     {"Control", "Control.LOG"}, {"Pcp", "PCP.LOG"},
    {"Spam", "Spam.LOG"},     {"Dns", "DNS.LOG"},         {"Error", "Error.LOG"},
    {"DrvErr", "DrvErr.LOG"}, {"AppErr", "AppErr.LOG"},   {"Virus", "Virus.LOG"},
    {"Dialup", "Dialup.LOG"},
};

// The five keys of every log file, after its prefix.
enum FileKey { kSplitMode, kSizeLimit, kPurgeMode, kPurgeDays, kPurgeToFolder, kFileKeys };

std::vector<TOptionRow> MakeRows() {
  std::vector<TOptionRow> rows = {
      Check("Log To &Files", "LogToFile", true),
      Check("Log To &DB", "LogToDB", false),
      TextRow("Login &ID:", kSection, "DBLogUserName", "", kMain, kDbTag),
      Check("&Halt On Log Error", "HaltOnLogError", true),
      Check("Log \"Subject\" from message header in SMTP.LOG", "LogMsgSubject", false),
      Check("&POP3", "LogPopSessions", false, kSessions),
      Check("&SMTP", "LogSmtpSessions", true, kSessions),
      Check("&IMAP", "LogImapSessions", false, kSessions),
      Check("Pos&t", "LogPostSessions", true, kSessions),
      Check("&RPOP", "LogRPopSessions", true, kSessions),
      Check("&POP3", "LogSkipMsgPop", true, kSkipContents),
      Check("&SMTP", "LogSkipMsgSmtp", true, kSkipContents),
      Check("&IMAP", "LogSkipMsgImap", true, kSkipContents),
      Check("Pos&t", "LogSkipMsgPost", true, kSkipContents),
      Check("&RPOP", "LogSkipMsgRPop", true, kSkipContents),
  };
  // Place 3 is the first file's form, matching the order in which the constructor pushes one form
  // per kLogFiles entry.
  int place = kFirstFile;
  for (const TLogFile& file : kLogFiles) {
    const std::string p = file.prefix;
    // The five pushes must follow FileKey order, since UpdateEnabling reads them as row +
    // kSplitMode and so on.
    rows.push_back(ComboRow("Split mode:", kSection, p + "LogSplitMode", 0,
                            {"Disabled", "Daily split", "Weekly split", "Split by size"}, place));
    rows.push_back(NumberRow("Size limit (KB):", kSection, p + "LogSizeLimit", 5000, place));
    rows.push_back(ComboRow("Purge mode:", kSection, p + "LogPurgeMode", 0,
                            {"Disabled", "Delete logs older then", "Move logs older then"}, place));
    rows.push_back(NumberRow("Days:", kSection, p + "LogPurgeDays", 30, place));
    rows.push_back(
        TextRow("To Folder:", kSection, p + "LogPurgeToFolder", ".\\Logs\\Archive\\", place));
    ++place;
  }
  return rows;
}

const std::vector<TOptionRow>& AllRows() {
  // Built once and shared by Rows() and the constructor, so controls_ indices match these rows.
  static const std::vector<TOptionRow> rows = MakeRows();
  return rows;
}

// Where the first row of the log files lies in AllRows().
size_t FirstFileRow() {
  // Fifteen fixed rows and 16 files of five keys make 95 rows, so the first file row is 95 - 80 =
  // 15.
  return AllRows().size() - std::size(kLogFiles) * kFileKeys;
}

}  // namespace

std::span<const TOptionRow> TLogOptionsPage::Rows() {
  return AllRows();
}

std::span<const TLogFile> TLogOptionsPage::LogFiles() {
  return kLogFiles;
}

TLogOptionsPage::TLogOptionsPage(TRefHolder<TOptions> options, QWidget* parent)
    : TServicePage(std::move(options), parent) {
  // Pushed in Place order: the main form, the two session boxes, then the file boxes.
  std::vector<QFormLayout*> forms;

  QWidget* parameters = AddTab(QStringLiteral("Parameters"));
  auto* main_form = new QFormLayout;
  static_cast<QVBoxLayout*>(parameters->layout())->addLayout(main_form);
  forms.push_back(main_form);
  auto* sessions_row = new QHBoxLayout;
  static_cast<QVBoxLayout*>(parameters->layout())->addLayout(sessions_row);
  for (const char* title : {"Log Sessions", "Don't Log Message Contents in Sessions"}) {
    auto* box = new QGroupBox(QString::fromLatin1(title), parameters);
    forms.push_back(new QFormLayout(box));
    sessions_row->addWidget(box);
  }
  static_cast<QVBoxLayout*>(parameters->layout())->addStretch(1);

  // Sixteen boxes do not fit a page's height: they scroll, two to a row.
  QWidget* splitting = AddTab(QStringLiteral("Splitting/Purging"));
  auto* scroll = new QScrollArea(splitting);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  splitting->layout()->addWidget(scroll);
  auto* boxes = new QWidget(scroll);
  auto* grid = new QGridLayout(boxes);
  scroll->setWidget(boxes);
  int n = 0;
  for (const TLogFile& file : kLogFiles) {
    auto* box =
        new QGroupBox(QString::fromLatin1(file.file) + QStringLiteral(" splitting/purging"), boxes);
    forms.push_back(new QFormLayout(box));
    // Two boxes to a grid row: n = 0 goes to (0, 0), 1 to (0, 1), 2 to (1, 0).
    grid->addWidget(box, n / 2, n % 2);
    ++n;
  }

  controls_ = BindRows(
      *this, AllRows(), [&forms](int place) { return forms[place]; }, [this] { Follow(); });
  // The password of the log database sits under its login.
  auto* password = new QLineEdit(this);
  // Index 3 follows Log To Files, Log To DB and Login ID, so the password sits under the login and
  // above Halt On Log Error.
  main_form->insertRow(3, QStringLiteral("Pass&word:"), password);
  SetWidgetTag(password, kDbTag);
  SetWidgetTag(main_form->labelForField(password), kDbTag);
  AddPassword(password, kSection, "DBLogUserPass");
}

void TLogOptionsPage::UpdateEnabling() {
  if (controls_.empty()) return;
  // controls_[1] is the Log To DB check box, the second row of MakeRows.
  EnableTagged(kDbTag, static_cast<QAbstractButton*>(controls_[1].control)->isChecked());
  // One rule for every file: the size limit for splitting by size, the days for both purge
  // modes, the folder for moving only.
  for (size_t row = FirstFileRow(); row < controls_.size(); row += kFileKeys) {
    const int split = static_cast<QComboBox*>(controls_[row + kSplitMode].control)->currentIndex();
    const int purge = static_cast<QComboBox*>(controls_[row + kPurgeMode].control)->currentIndex();
    // Split mode 3 is "Split by size"; purge mode 1 deletes and 2 moves, so moving enables days
    // and folder while deleting enables only the days.
    controls_[row + kSizeLimit].SetEnabled(split == 3);
    controls_[row + kPurgeDays].SetEnabled(purge == 1 || purge == 2);
    controls_[row + kPurgeToFolder].SetEnabled(purge == 2);
  }
}

}  // namespace quillon::pages::service
