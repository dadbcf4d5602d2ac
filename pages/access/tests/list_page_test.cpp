// The black and white list pages over the demo store: what reaches the store at Apply, the
// uniqueness check of the details panel, and the pattern file buttons.
#include <QPlainTextEdit>
#include <QPushButton>
#include <fstream>
#include <map>

#include "pages/access/access_keys.h"
#include "pages/access/list_page.h"
#include "pages/access/pattern_file_editor.h"
#include "pages/access/tests/access_fixture.h"
#include "testsupport/fixture_file.h"

namespace quillon::pages {
namespace {

constexpr const char* kAddressBlackList = "Access lists > Black Lists > Address";
// The top bit of the flags word, which the tests expect for an entry whose wildcards button is
// checked.
constexpr int32_t kWildcards = INT32_MIN;

class ListPageTest : public AccessFixture {
 protected:
  // Pattern -> (flags, comment) of the address black list, read through the model.
  std::map<std::string, std::pair<int32_t, std::string>> StoredEntries() {
    // Opens the list anew on each call, so the map shows only what Apply has stored and none of
    // the page's pending edits.
    TRefHolder<TAddr_BL> list(OpenAddrBlackList(drivers_));
    std::map<std::string, std::pair<int32_t, std::string>> entries;
    list->ForEach([&](TPattern& entry) {
      entries[entry.Pattern()] = {entry.Flags(), entry.Comment()};
      // Returning true lets ForEach go on to the next entry.
      return true;
    });
    return entries;
  }

  // Add starts a new entry in the details panel and the texts are typed into it; the store gets
  // nothing until Apply.
  void AddEntry(TPatternListPage& page, const QString& pattern, const QString& comment) {
    page.Execute(TPageAction::Add);
    page.Panel().PatternEdit()->setText(pattern);
    page.Panel().CommentEdit()->setText(comment);
  }

  void SelectPattern(TPatternListPage& page, const std::string& pattern) {
    // FindRow moves the grid to the matching row; because this is a void helper, a failed ASSERT
    // ends only the helper.
    ASSERT_TRUE(page.Grid().FindRow(kPatternKey, pattern)) << pattern;
    // The panel follows the focused row once the grid's short focus timer ends.
    page.Grid().NotifyItemFocus();
  }
};

// A pending delete followed by an add of the same pattern must not remove the re-added entry at
// Apply; the new comment shows which entry was kept.
TEST_F(ListPageTest, AnEntryDeletedAndAddedAgainInOneSessionSurvives) {
  auto& page = Open<TPatternListPage>(kAddressBlackList);
  SelectPattern(page, "bulk@*.example");
  page.Execute(TPageAction::Delete);
  // Nothing reaches the store before Apply.
  EXPECT_EQ(StoredEntries().count("bulk@*.example"), 1u);
  EXPECT_TRUE(page.IsModified());

  AddEntry(page, "bulk@*.example", "Added again");
  // If Apply refuses, the last recorded message is printed to show why.
  ASSERT_TRUE(page.Apply()) << (messages_.texts.empty() ? "" : messages_.texts.back());
  EXPECT_TRUE(messages_.texts.empty());
  const auto entries = StoredEntries();
  ASSERT_EQ(entries.count("bulk@*.example"), 1u);
  EXPECT_EQ(entries.at("bulk@*.example").second, "Added again");
  EXPECT_FALSE(page.IsModified());
  EXPECT_EQ(page.PendingDeletions(), 0);
}

// Revert drops the pending deletion and brings the row back; the demo list holds only this one
// entry, so an applied delete leaves it empty.
TEST_F(ListPageTest, DeletionReachesTheStoreAtApplyAndRevertForgetsIt) {
  auto& page = Open<TPatternListPage>(kAddressBlackList);
  SelectPattern(page, "bulk@*.example");
  page.Execute(TPageAction::Delete);
  page.Revert();
  EXPECT_EQ(page.PendingDeletions(), 0);
  EXPECT_EQ(page.Grid().Count(), 1);

  SelectPattern(page, "bulk@*.example");
  page.Execute(TPageAction::Delete);
  ASSERT_TRUE(page.Apply());
  EXPECT_TRUE(StoredEntries().empty());
}

// After the first Apply the panel still holds the entry, now under its new pattern, and the second
// Apply must find it under that pattern; a size of 1 shows that neither update left a copy behind.
TEST_F(ListPageTest, RenamedEntryIsUpdatedUnderItsOldThenItsNewPattern) {
  auto& page = Open<TPatternListPage>(kAddressBlackList);
  SelectPattern(page, "bulk@*.example");
  page.Panel().PatternEdit()->setText("mass@*.example");
  ASSERT_TRUE(page.Apply());
  page.Panel().PatternEdit()->setText("flood@*.example");
  page.Panel().CommentEdit()->setText("Renamed twice");
  ASSERT_TRUE(page.Apply());

  const auto entries = StoredEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.begin()->first, "flood@*.example");
  EXPECT_EQ(entries.begin()->second.second, "Renamed twice");
  // The demo entry's wildcard flag went through both updates.
  EXPECT_EQ(entries.begin()->second.first, kWildcards);
}

TEST_F(ListPageTest, NewEntryStoresItsPatternFlagsAndComment) {
  auto& page = Open<TPatternListPage>(kAddressBlackList);
  AddEntry(page, "lists/spammers.txt", "From a file");
  // From file sets bit 0 and wildcards sets the top bit, so together they store kWildcards | 1.
  page.Panel().FromFileBox()->setChecked(true);
  page.Panel().WildcardsButton()->setChecked(true);
  ASSERT_TRUE(page.Apply());
  const auto entries = StoredEntries();
  ASSERT_EQ(entries.count("lists/spammers.txt"), 1u);
  EXPECT_EQ(entries.at("lists/spammers.txt"),
            std::make_pair(kWildcards | 1, std::string("From a file")));

  // Loaded back into a fresh page, the panel shows the same.
  auto& again = Open<TPatternListPage>(kAddressBlackList);
  // The Open above deleted the first page, so only again is used from here on.
  SelectPattern(again, "lists/spammers.txt");
  EXPECT_TRUE(again.Panel().FromFileBox()->isChecked());
  EXPECT_TRUE(again.Panel().WildcardsButton()->isChecked());
  EXPECT_EQ(again.Panel().CommentEdit()->text(), "From a file");
}

// The check ignores case, lets an empty pattern through, and does not count the selected entry's
// own pattern as a clash.
TEST_F(ListPageTest, PatternMustBeUniqueAmongTheEntries) {
  struct Case {
    const char* name;
    bool new_entry;
    const char* pattern;
    bool valid;
  } cases[] = {
      {"another entry's pattern", true, "bulk@*.example", false},
      {"in another case", true, "BULK@*.EXAMPLE", false},
      {"a pattern of its own", true, "junk@*.example", true},
      {"empty", true, "", true},
      {"the entry's own pattern as loaded", false, "bulk@*.example", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.texts.clear();
    // Each case starts on a fresh page, so nothing typed in an earlier case is carried over.
    auto& page = Open<TPatternListPage>(kAddressBlackList);
    if (c.new_entry) {
      page.Execute(TPageAction::Add);
    } else {
      SelectPattern(page, "bulk@*.example");
    }
    page.Panel().PatternEdit()->setText(c.pattern);
    // A refusal records exactly one message; Apply then fails too and the store still holds only
    // the demo entry.
    EXPECT_EQ(page.Panel().Validate(true), c.valid);
    if (c.valid) {
      EXPECT_TRUE(messages_.texts.empty());
    } else {
      EXPECT_EQ(messages_.texts, std::vector<std::string>{kPatternNotUnique});
      EXPECT_FALSE(page.Apply());
      EXPECT_EQ(StoredEntries().size(), 1u);
    }
  }
}

// Editing the pattern in the grid cell runs the same check: BULK@*.example clashes with the demo
// entry despite its case, so the row keeps its text and the page stays unmodified.
TEST_F(ListPageTest, APatternEditedInPlaceMustStayUnique) {
  auto& page = Open<TPatternListPage>(kAddressBlackList);
  AddEntry(page, "junk@*.example", "");
  ASSERT_TRUE(page.Apply());
  page.GridWidget()->show();
  SelectPattern(page, "junk@*.example");
  // The row index is taken before the edit, so the same row can be read afterwards.
  const int row = page.Grid().ItemIndex();
  ASSERT_TRUE(page.GridWidget()->EditCell(row, 0));
  TInplaceEditor* editor = page.Grid().Column(0).Editor();
  editor->Control()->SetText(u"BULK@*.example");
  editor->KeyPressed(TEditorKey::kEnter);
  EXPECT_EQ(messages_.texts, std::vector<std::string>{kPatternNotUnique});
  EXPECT_EQ(page.Grid().RowItem(row).GetStr(kPatternKey), "junk@*.example");
  EXPECT_FALSE(page.IsModified());
}

// The file buttons are enabled only when from file is checked and the mode is not remote; the
// check box itself stays enabled in every case.
TEST_F(ListPageTest, FileButtonsNeedFromFileAndTheServerMachine) {
  struct Case {
    shell::TConnectionMode mode;
    bool from_file;
    bool enabled;
  } cases[] = {
      {shell::TConnectionMode::kExclusive, true, true},
      {shell::TConnectionMode::kLocal, true, true},
      {shell::TConnectionMode::kExclusive, false, false},
      {shell::TConnectionMode::kRemote, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    auto& page = Open<TPatternListPage>(kAddressBlackList, c.mode);
    page.Panel().FromFileBox()->setChecked(c.from_file);
    EXPECT_TRUE(page.Panel().FromFileBox()->isEnabled());
    EXPECT_EQ(page.Panel().SelectFileButton()->isEnabled(), c.enabled);
    EXPECT_EQ(page.Panel().EditFileButton()->isEnabled(), c.enabled);
    // With no entry selected, checking from file counts as a change, while leaving it unchecked
    // does not.
    EXPECT_EQ(page.IsModified(), c.from_file);
  }
}

TEST_F(ListPageTest, PatternFileIsEditedInsideTheServerFolderKeepingEveryLine) {
  auto& page = Open<TPatternListPage>(kAddressBlackList);
  SelectPattern(page, "bulk@*.example");
  TListEntryPanel& panel = page.Panel();
  panel.FromFileBox()->setChecked(true);
  panel.ExpressionButton()->setChecked(true);
  const std::string file = server_folder_ + "/senders.txt";
  // PickFile replaces the file dialog, so the editor opens on this path.
  panel.PickFile = [&](const QString&) { return QString::fromStdString(file); };

  // The third line is no valid expression: it is saved all the same and named by its number.
  testing::ModalScript script({[](QWidget& modal) {
    auto& editor = dynamic_cast<TPatternFileEditor&>(modal);
    editor.Memo()->setPlainText("^a@b$\n# comment\n[unclosed\n.*@c$");
    editor.SaveButton()->click();
  }});
  // The script runs its step on the modal editor; Done confirms afterwards that the step ran.
  panel.EditFile();
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(panel.PatternEdit()->text().toStdString(), file);
  std::ifstream in(file);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The saved text ends with a newline after the last line, although the memo had none.
  EXPECT_EQ(written, "^a@b$\n# comment\n[unclosed\n.*@c$\n");
  ASSERT_EQ(messages_.texts.size(), 1u);
  EXPECT_NE(messages_.texts[0].find("line 3:"), std::string::npos) << messages_.texts[0];
  EXPECT_EQ(messages_.texts[0].find("line 4:"), std::string::npos) << messages_.texts[0];

  // Edited again, the file's lines come back into the editor; Cancel writes nothing.
  testing::ModalScript cancel({[](QWidget& modal) {
    // This second script sees the four saved lines; reject then closes the editor without writing.
    auto& editor = dynamic_cast<TPatternFileEditor&>(modal);
    EXPECT_EQ(editor.Lines().size(), 4u);
    editor.Memo()->setPlainText("changed");
    editor.reject();
  }});
  panel.EditFile();
  EXPECT_TRUE(cancel.Done());
  std::ifstream again(file);
  const std::string kept((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, written);
}

TEST_F(ListPageTest, AFileOutsideTheServerFolderIsRefused) {
  auto& page = Open<TPatternListPage>(kAddressBlackList);
  SelectPattern(page, "bulk@*.example");
  TListEntryPanel& panel = page.Panel();
  panel.FromFileBox()->setChecked(true);
  const std::string outside = temp_.Path() + "outside.txt";
  // The file is created so the refusal cannot come from a file that does not exist.
  std::ofstream(outside) << "x\n";
  // The second path starts with the server folder but climbs out of it through "..", and it must
  // be refused as well.
  for (const std::string& chosen : {outside, server_folder_ + "/../outside.txt"}) {
    SCOPED_TRACE(chosen);
    messages_.texts.clear();
    panel.PickFile = [&](const QString&) { return QString::fromStdString(chosen); };
    EXPECT_FALSE(panel.SelectFile());
    // After a refusal the pattern keeps its old text.
    EXPECT_EQ(panel.PatternEdit()->text(), "bulk@*.example");
    ASSERT_EQ(messages_.texts.size(), 1u);
    EXPECT_EQ(messages_.texts[0], "The file is not inside the server folder.");
  }
}

}  // namespace
}  // namespace quillon::pages
