/*
 * Lays out the security options entirely from the row table. A Common tab holds the TLS files and
 * plain-text switches, an Anonymity tab the outgoing headers, and a third tab the signed receipts.
 * The constructor adds nothing beyond the rows. UpdateEnabled runs on check clicks, after loading
 * and after revert, and greys the rows and groups whose switch is off. The receipts tab enables in
 * four nested levels, each check sitting in the group that the level above it enables.
 */
#include "general_pages.h"

#include <QGroupBox>

namespace quillon::pages {
namespace {

using K = TRowKind;

// The three plain-text keys in this section are the same ones the protocol page lists on its tabs,
// so both pages edit one setting.
constexpr char kSsl[] = "SSL";
constexpr char kAnonymity[] = "Anonymity";
constexpr char kAckseal[] = "Ackseal";
constexpr char kCommonTab[] = "Common";
constexpr char kReceiptsTab[] = "Signed receipts";
constexpr char kPlainAuth[] = "Plain text authentication";
// These group names are reused by UpdateEnabled to find and grey the boxes.
constexpr char kSigning[] = "Signing";
constexpr char kTimestamp[] = "Timestamp";
constexpr char kProxy[] = "HTTP Proxy";
constexpr char kReceipts[] = "Receipts";
// The same default file serves as both certificate and private key, for TLS and for the receipts.
constexpr char kServerPem[] = ".\\PEMs\\server.pem";

// A public RFC 3161 time-stamp service, for a server that names none.
constexpr char kDefaultTimestampUrl[] = "http://freetsa.org/tsr";

// TLS files and keys, anonymity of outgoing mail, and the signed receipts, whose section the
// signing plug-in reads at its start.
constexpr TOptionRow kRows[] = {
    {kCommonTab, nullptr, "Server &Certificate File:", kSsl, "SSL_CertFileName", K::kText, 0,
     kServerPem},
    {kCommonTab, nullptr, "Server &Private Key File:", kSsl, "SSL_KeyFileName", K::kText, 0,
     kServerPem},
    {kCommonTab, nullptr, "Private Key Pass&word:", kSsl, "SSL_KeyPassword", K::kPassword},
    {kCommonTab, nullptr, "Use &Ephemeral Keying", kSsl, "SSL_UseEphemKeying", K::kCheck, 1},
    {kCommonTab, nullptr, "DH&512 File:", kSsl, "SSL_DH512FileName", K::kText},
    {kCommonTab, nullptr, "DH&1024 File:", kSsl, "SSL_DH1024FileName", K::kText},
    {kCommonTab, nullptr, "DH&2048 File:", kSsl, "SSL_DH2048FileName", K::kText},
    {kCommonTab, nullptr, "DH&4096 File:", kSsl, "SSL_DH4096FileName", K::kText},
    {kCommonTab, kPlainAuth, "&SMTP. Disable Plain Text Authentication", kSsl,
     "SSL_SMTP_NoPlainTextAuth", K::kCheck, 0},
    {kCommonTab, kPlainAuth, "P&OP3. Disable Plain Text Authentication", kSsl,
     "SSL_POP3_NoPlainTextAuth", K::kCheck, 0},
    {kCommonTab, kPlainAuth, "I&MAP. Disable Plain Text Authentication (LOGINDISABLED)", kSsl,
     "SSL_IMAP_NoPlainTextAuth", K::kCheck, 0},
    {kAnonymity, nullptr, "Hide Sender's Info in \"Received:\" Header", kAnonymity,
     "HideSenderInfoInReceived", K::kCheck, 0},
    {kAnonymity, nullptr, "Replace \"X-Mailer:\" Header With:", kAnonymity, "ReplaceXMailer",
     K::kCheck, 0},
    {kAnonymity, nullptr, nullptr, kAnonymity, "ReplaceXMailerWith", K::kText, 0, "*hidden*",
     TRowNote::kUnderCheck},
    {kReceiptsTab, nullptr, "Enable signed receipts", kAckseal, "Ackseal_Enabled", K::kCheck, 0},
    {kReceiptsTab, kSigning, "&Certificate File:", kAckseal, "Ackseal_CertFileName", K::kText, 0,
     kServerPem},
    {kReceiptsTab, kSigning, "&Private Key File:", kAckseal, "Ackseal_KeyFileName", K::kText, 0,
     kServerPem},
    {kReceiptsTab, kSigning, "Private Key Pass&word:", kAckseal, "Ackseal_KeyPassword",
     K::kPassword},
    {kReceiptsTab, kSigning, "Include Timestamp", kAckseal, "Ackseal_TimestampEnabled", K::kCheck,
     0},
    {kReceiptsTab, kTimestamp, "Timestamp Algorithm", kAckseal, "Ackseal_TimestampAlgorithm",
     K::kRadioGroup, 0, "RFC-3161|MS"},
    {kReceiptsTab, kTimestamp, "Timestamp Server URL:", kAckseal, "Ackseal_TimestampSrvURL",
     K::kText, 0, kDefaultTimestampUrl},
    {kReceiptsTab, kTimestamp, "Use HTTP Proxy", kAckseal, "Ackseal_TimestampHttpProxyEnabled",
     K::kCheck, 0},
    {kReceiptsTab, kProxy, "Proxy Host:", kAckseal, "Ackseal_TimestampHttpProxyHost", K::kText},
    {kReceiptsTab, kProxy, "Port:", kAckseal, "Ackseal_TimestampHttpProxyPort", K::kNumber, 8080},
    {kReceiptsTab, kProxy, "Authentication needed", kAckseal,
     "Ackseal_TimestampHttpProxyAuthentication", K::kCheck, 0},
    {kReceiptsTab, kProxy, "Username:", kAckseal, "Ackseal_TimestampHttpProxyUsername", K::kText},
    {kReceiptsTab, kProxy, "Password:", kAckseal, "Ackseal_TimestampHttpProxyPassword",
     K::kPassword, 0, "", TRowNote::kProxyPassword},
    {kReceiptsTab, kReceipts, "Discard unsigned messages", kAckseal, "Ackseal_DiscardUnsignedMsg",
     K::kCheck, 0},
    {kReceiptsTab, kReceipts, "Always send receipt for signed messages", kAckseal,
     "Ackseal_AlwaysSendForSigned", K::kCheck, 0},
    {kReceiptsTab, kReceipts, "Send receipt to message recepients", kAckseal,
     "Ackseal_SendToRecepients", K::kCheck, 0},
};

}  // namespace

std::span<const TOptionRow> SecurityOptionRows() {
  return kRows;
}

TSecurityOptionsPage::TSecurityOptionsPage(TRefHolder<TOptions> options, QWidget* parent)
    : TTablePage(std::move(options), kRows, parent) {
  // Every control comes from kRows; enabling is left to UpdateEnabled.
  FinishLayout();
}

void TSecurityOptionsPage::UpdateEnabled() {
  // The four DH file rows are editable only with ephemeral keying.
  const bool ephemeral = IsChecked("SSL_UseEphemKeying");
  for (const char* key :
       {"SSL_DH512FileName", "SSL_DH1024FileName", "SSL_DH2048FileName", "SSL_DH4096FileName"}) {
    EnableRow(key, ephemeral);
  }
  // The replacement text row has no label of its own, so only its edit follows the check.
  EnableRow("ReplaceXMailerWith", IsChecked("ReplaceXMailer"));

  // Each level of the receipts needs the ones above it.
  const bool receipts = IsChecked("Ackseal_Enabled");
  // Example: with receipts and timestamp on but proxy off, the Timestamp group is enabled while
  // the Proxy group and both credential rows are disabled, even if Authentication needed is still
  // checked.
  const bool timestamp = receipts && IsChecked("Ackseal_TimestampEnabled");
  const bool proxy = timestamp && IsChecked("Ackseal_TimestampHttpProxyEnabled");
  const bool authentication = proxy && IsChecked("Ackseal_TimestampHttpProxyAuthentication");
  // Include Timestamp sits in Signing, so it is editable exactly when receipts are on. Use HTTP
  // Proxy sits in Timestamp and Authentication needed in Proxy, in the same way.
  Group(kReceiptsTab, kSigning)->setEnabled(receipts);
  Group(kReceiptsTab, kReceipts)->setEnabled(receipts);
  Group(kReceiptsTab, kTimestamp)->setEnabled(timestamp);
  Group(kReceiptsTab, kProxy)->setEnabled(proxy);
  for (const char* key :
       {"Ackseal_TimestampHttpProxyUsername", "Ackseal_TimestampHttpProxyPassword"}) {
    // The username and password rows need all four checks.
    EnableRow(key, authentication);
  }
}

}  // namespace quillon::pages
