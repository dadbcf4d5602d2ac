/*
 * Builds the protocol options page from a table with one tab each for SMTP, POP3, IMAP and
 * delivery. It then adds a grid of nine IMAP right checks, stored together as one bit mask, and a
 * days-plus-time pair for each of the local and remote host timeouts. Several rows write to the
 * SSL, Timeouts or AntiSpam sections rather than Common, so this page and the security page both
 * edit the three SSL plain-text keys. FinishLayout runs last, after the extras have added their
 * rows.
 */
#include "general_pages.h"

#include <QGridLayout>
#include <QGroupBox>

namespace quillon::pages {
namespace {

using K = TRowKind;

// Section names. The tab and group names below double as the keys of Form and Group lookups.
constexpr char kCommon[] = "Common";
constexpr char kSsl[] = "SSL";
constexpr char kTimeouts[] = "Timeouts";
constexpr char kSmtp[] = "SMTP";
constexpr char kPop3[] = "POP3";
constexpr char kImap[] = "IMAP";
constexpr char kPost[] = "Post";
// The SMTP rows after this group have no group, so Form starts a new bare form for them. The EXPN
// and later rows therefore sit below the timeouts box rather than with the connection counts.
constexpr char kSeconds[] = "Timeouts (seconds)";
// Both rows of this group write to the AntiSpam section, not Common.
constexpr char kRcptDelay[] = "Delay before RCPT TO reply if user not found";
// The Local Host and Remote Host groups are created by their Max Tries rows; AddTimeout later adds
// the days and time rows under each.
constexpr char kLocalHost[] = "Local Host";
constexpr char kRemoteHost[] = "Remote Host";
constexpr char kDefaultRights[] = "Default Rights";

// Connections, authentication and time-outs of each protocol, and the retries of delivery.
constexpr TOptionRow kRows[] = {
    {kSmtp, nullptr, "&Max SMTP connections:", kCommon, "MaxSMTPDaemons", K::kNumber, 10},
    {kSmtp, nullptr, "Max SMTP&S connections:", kCommon, "MaxSMTPSDaemons", K::kNumber, 10},
    {kSmtp, nullptr, "&Disable Plain Text Authentication", kSsl, "SSL_SMTP_NoPlainTextAuth",
     K::kCheck, 0},
    {kSmtp, kSeconds, "&Before Authentication:", kTimeouts, "SMTP_BeforeAuthTimeout", K::kNumber,
     300},
    {kSmtp, kSeconds, "&After Authentication:", kTimeouts, "SMTP_AfterAuthTimeout", K::kNumber,
     300},
    {kSmtp, nullptr, "Authentication required for &EXPN command", kCommon, "ExpnAuthRequed",
     K::kCheck, 1},
    {kSmtp, nullptr, "Maximum recipients per message:", kCommon, "RcptPerMessageLimit", K::kNumber,
     0},
    {kSmtp, nullptr, "Limit number of domains returned in EHLO response", kCommon,
     "LimitEhloNumberOfDomains", K::kCheck, 0},
    {kSmtp, kRcptDelay, "Number of invalid users:", "AntiSpam", "AS_SMTP_InvAddrNumBeforeDelay",
     K::kNumber, 5},
    {kSmtp, kRcptDelay, "Delay (seconds):", "AntiSpam", "AS_SMTP_DelayBeforeReply", K::kNumber, 2},
    {kPop3, nullptr, "&Max POP connections:", kCommon, "MaxPOPDaemons", K::kNumber, 10},
    {kPop3, nullptr, "Max POP&S connections:", kCommon, "MaxPOP3SDaemons", K::kNumber, 10},
    {kPop3, nullptr, "&Disable Plain Text Authentication", kSsl, "SSL_POP3_NoPlainTextAuth",
     K::kCheck, 0},
    {kPop3, kSeconds, "&Before Authentication:", kTimeouts, "POP_BeforeAuthTimeout", K::kNumber,
     60},
    {kPop3, kSeconds, "&After Authentication:", kTimeouts, "POP_AfterAuthTimeout", K::kNumber, 600},
    {kImap, nullptr, "&Max IMAP connections:", kCommon, "MaxIMAPDaemons", K::kNumber, 10},
    {kImap, nullptr, "Max IMAP&S connections:", kCommon, "MaxIMAPSDaemons", K::kNumber, 10},
    {kImap, nullptr, "&Disable Plain Text Authentication", kSsl, "SSL_IMAP_NoPlainTextAuth",
     K::kCheck, 0},
    {kImap, kSeconds, "&Before Authentication:", kTimeouts, "IMAP_BeforeAuthTimeout", K::kNumber,
     60},
    {kImap, kSeconds, "&After Authentication:", kTimeouts, "IMAP_AfterAuthTimeout", K::kNumber,
     1800},
    {kPost, nullptr, "&Max connections:", kCommon, "MaxSenders", K::kNumber, 10},
    {kPost, kLocalHost, "Max T&ries:", kCommon, "LocalHostMaxTries", K::kNumber, 3},
    {kPost, kRemoteHost, "Max Tri&es:", kCommon, "RemoteHostMaxTries", K::kNumber, 96},
};

// The IMAP rights of the default folder access, bit 0 first.
constexpr const char* kRights[] = {
    "(L) &Lookup folders",     "(R) &Read messages",   "(S) &Seen flag store",
    "(W) &Write other flags",  "(I) &Insert messages", "(P) &Post mail",
    "(C) &Create sub-folders", "(D) D&elete messages", "(A) Ad&minister folder",
};

// 10 minutes and 1 hour, in days.
constexpr double kLocalHostTimeout = 0.00694444444;
constexpr double kRemoteHostTimeout = 0.04166666667;

}  // namespace

std::span<const TOptionRow> ProtocolOptionRows() {
  return kRows;
}

TProtocolOptionsPage::TProtocolOptionsPage(TRefHolder<TOptions> options, QWidget* parent)
    : TTablePage(std::move(options), kRows, parent) {
  // A new group on the IMAP tab, placed after the timeouts group because it is first requested
  // here.
  QFormLayout* rights_form = Form(kImap, kDefaultRights);
  auto* grid = new QGridLayout;
  // The grid takes a whole form row, with no label.
  rights_form->addRow(grid);
  QWidget* box = Group(kImap, kDefaultRights);
  for (size_t bit = 0; bit < std::size(kRights); ++bit) {
    auto* check = new QCheckBox(QString::fromUtf8(kRights[bit]), box);
    // Five rows per column: bits 0 to 4 fill the first column and 5 to 8 the second, so bit 7
    // (Delete) lands at row 2, column 1.
    grid->addWidget(check, static_cast<int>(bit % 5), static_cast<int>(bit / 5));
    // rights_ stays in bit order, index i standing for bit i.
    rights_.push_back(check);
  }
  // All bits set (-1) when the key is absent.
  AddExtra(std::make_unique<TBitsExtra>(rights_, kCommon, "DefaultAccess", -1));
  // Each call fills a pair of member edits through the reference parameters.
  AddTimeout(kLocalHost, "LocalHostTimeout", kLocalHostTimeout, local_days_, local_time_);
  AddTimeout(kRemoteHost, "RemoteHostTimeout", kRemoteHostTimeout, remote_days_, remote_time_);
  FinishLayout();
}

void TProtocolOptionsPage::AddTimeout(const char* group, const char* key, double default_value,
                                      QLineEdit*& days, QLineEdit*& time) {
  // The group already exists from its Max Tries row, so the days and time rows go below it.
  QFormLayout* form = Form(kPost, group);
  QWidget* box = Group(kPost, group);
  // Registered for validation as "Days", so an empty or overflowing day count blocks Apply.
  days = NewNumberEdit(box, PlainCaption("&Days:"));
  time = new QLineEdit(box);
  // Only the input mask shapes the time edit; Validate does not check it.
  time->setInputMask(QString::fromLatin1(kTimeOfDayMask));
  time->setMaximumWidth(120);
  time->setToolTip(QStringLiteral("hh.nn.ss"));
  auto* days_label = new QLabel(QStringLiteral("&Days:"), box);
  days_label->setBuddy(days);
  auto* time_label = new QLabel(QStringLiteral("&Time:"), box);
  time_label->setBuddy(time);
  form->addRow(days_label, days);
  form->addRow(time_label, time);
  // Both edits together load and store key in Common, with default_value given in days.
  AddExtra(std::make_unique<TDaysTimeExtra>(days, time, kCommon, key, default_value));
}

}  // namespace quillon::pages
