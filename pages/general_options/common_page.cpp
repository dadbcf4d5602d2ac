/*
 * Holds the row table of the common options page, builds the page from it, and enables the
 * bind-address edit only while its check box is checked.
 */
#include "general_pages.h"

namespace quillon::pages {
namespace {

using K = TRowKind;

// The section of every row on this page.
constexpr char kCommon[] = "Common";

// The server's general settings: host name, folders, limits.
constexpr TOptionRow kRows[] = {
    {nullptr, nullptr, "Mailserver &Hostname:", kCommon, "MailServerHostName", K::kText, 0, "",
     TRowNote::kHost},
    {nullptr, nullptr, "&DB dir:", kCommon, "DBDir", K::kText, 0, ".\\DB\\"},
    {nullptr, nullptr, "&Log dir:", kCommon, "LogDir", K::kText, 0, ".\\Logs\\"},
    {nullptr, nullptr, "&Spool dir:", kCommon, "SpoolDir", K::kText, 0, ".\\Spool\\"},
    {nullptr, nullptr, "S&tream dir:", kCommon, "StreamDir", K::kText, 0, ".\\Stream\\"},
    {nullptr, nullptr, "Spam.&cfg dir:", kCommon, "SpamCfgDir", K::kText, 0, ".\\"},
    {nullptr, nullptr, "&Max hops:", kCommon, "MaxHops", K::kNumber, 20},
    {nullptr, nullptr, "Max Message &Size (KB):", kCommon, "MaxMsgSize", K::kNumber, 40000},
    {nullptr, nullptr, "Min &Free Space (KB):", kCommon, "MinFreeSpace", K::kNumber, 1024},
    {nullptr, nullptr, "Invalid auth. delay (seconds)", kCommon, "InvalidAuthDelay", K::kNumber, 5},
    {nullptr, nullptr, "Bind outgoing connections to IP:", kCommon, "BindOutConnToIPEnabled",
     K::kCheck, 0},
    {nullptr, nullptr, nullptr, kCommon, "BindOutConnToIPStr", K::kText, 0, "",
     TRowNote::kUnderCheck},
};

}  // namespace

// Returns the same table the page is built from.
std::span<const TOptionRow> CommonOptionRows() {
  return kRows;
}

// TTablePage creates and binds the rows. FinishLayout comes after them because it adds the stretch
// under every tab.
TCommonOptionsPage::TCommonOptionsPage(TRefHolder<TOptions> options, QWidget* parent)
    : TTablePage(std::move(options), kRows, parent) {
  FinishLayout();
}

// TTablePage runs this after each load and revert and on each check box click, so the edit follows
// its box. The keys here must match the rows' keys.
void TCommonOptionsPage::UpdateEnabled() {
  EnableRow("BindOutConnToIPStr", IsChecked("BindOutConnToIPEnabled"));
}

}  // namespace quillon::pages
