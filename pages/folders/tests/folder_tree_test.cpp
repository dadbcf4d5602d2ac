/*
 * Checks the rights text and name rules, then works against the demo server folder as user alice
 * of example.com. It drives TFolderTree directly for create, rename, delete, flags and sharing. It
 * drives TFoldersDialog through its widget accessors and replaced hooks, including mailbox import
 * and the prompt on close. ScriptedConfirmations records what is told and asked and feeds scripted
 * answers. Stored state is read through separately opened folder sets, so it reflects what was
 * written and not the tree's cached nodes.
 */
#include "pages/folders/folder_tree.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <fstream>

#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "editing/frames/confirmation.h"
#include "model/domain.h"
#include "model/message.h"
#include "model/registry_sets.h"
#include "model/user.h"
#include "pages/folders/folders_dialog.h"
#include "testsupport/qt/window_fixture.h"
#include "testsupport/scripted_confirmations.h"

namespace quillon::pages {
namespace {

TEST(FolderRights, TextAndBackAgain) {
  struct Case {
    int32_t rights;
    const char* text;
  } cases[] = {{0, "---------"}, {kAllFolderRights, "lrswipcda"}, {1 | 4 | 256, "l-s-----a"}};
  for (const Case& c : cases) {
    EXPECT_EQ(FolderRightsText(c.rights), c.text);
    EXPECT_EQ(ParseFolderRights(c.text), c.rights);
  }
  // Any character but "-" sets the right at its position.
  EXPECT_EQ(ParseFolderRights("x-?"), 1 | 4);
}

TEST(FolderName, Checks) {
  struct Case {
    std::u16string name;
    bool valid;
  } cases[] = {{u"Work", true}, {u"Entwürfe", true}, {u"a&b", true}, {u"", false},
               {u"a/b", false}, {u"#news", false},   {u"$x", false}};
  // The name is narrowed unit by unit only for the failure message, so non-ASCII letters print
  // garbled.
  for (const Case& c : cases)
    EXPECT_EQ(CheckFolderName(c.name).empty(), c.valid)
        << std::string(c.name.begin(), c.name.end());
}

// The folders of the demo folder's first user, opened in exclusive mode.
class FolderTreeTest : public quillon::testing::DemoFolderFixture {
 protected:
  void SetUp() override {
    DemoFolderFixture::SetUp();
    // The server folder is the working directory before OpenServerFolder runs.
    std::filesystem::current_path(server_folder_);
    ASSERT_TRUE(OpenServerFolder(drivers_));
    folders_.reset(OpenUserFolders());
    ASSERT_TRUE(folders_);
  }
  void TearDown() override {
    // The folder set is released before the drivers disconnect.
    folders_.reset();
    drivers_.Disconnect();
    DemoFolderFixture::TearDown();
  }
  // Each call opens a fresh set; null when the domain or the user is not found.
  TFolders* OpenUserFolders() {
    TRefHolder<TDomains> domains(OpenDomains(drivers_));
    TRefHolder<TDomain> domain(domains->Find("example.com"));
    if (!domain) return nullptr;
    TRefHolder<TUsers> users(domain->OpenUsers());
    TRefHolder<TUser> user(users->Find("alice"));
    return user ? user->OpenFolders() : nullptr;
  }
  // Paths as stored, read through a set of their own.
  std::vector<std::string> StoredPaths() {
    // The root is left out, and the paths are sorted so comparisons ignore storage order.
    TRefHolder<TFolders> folders(OpenUserFolders());
    std::vector<std::string> paths;
    for (const TFolderNode& node : folders->ReadTree())
      if (node.id != TFolder::kRootNumber) paths.push_back(node.path);
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  // Null when no folder is stored at `path`.
  TRefHolder<TFolder> Stored(const std::string& path) {
    TRefHolder<TFolders> folders(OpenUserFolders());
    TReadOperation read(*folders);
    return TRefHolder<TFolder>(folders->FindFolder(path));
  }
  int32_t IdOf(const TFolderTree& tree, const std::string& path) {
    // Scans numbers 1 to 999 and returns 0 when no node has that path.
    for (int32_t id = 1; id < 1000; ++id)
      if (const TFolderNode* node = tree.Find(id); node && node->path == path) return id;
    return 0;
  }

  TDrivers drivers_;
  TRefHolder<TFolders> folders_;
  quillon::testing::ScriptedConfirmations confirmations_;
};

TEST_F(FolderTreeTest, CreateRenameAndDeleteSubtrees) {
  TFolderTree tree(folders_.get());
  ASSERT_TRUE(tree.Reload());
  EXPECT_EQ(tree.LostCount(), 0);
  int32_t work = 0, old = 0;
  // The demo user already has INBOX, Sent and Trash at the root, as the expected lists show.
  ASSERT_EQ(tree.Create(TFolder::kRootNumber, {u"Work", 0, {}}, &work), "");
  ASSERT_EQ(tree.Create(work, {u"Old", 0, {}}, &old), "");
  ASSERT_EQ(tree.Create(old, {u"Older", 0, {}}), "");
  // A sibling's name in another case is refused; the same name elsewhere is not.
  EXPECT_NE(tree.Create(TFolder::kRootNumber, {u"work", 0, {}}), "");
  EXPECT_EQ(tree.Create(work, {u"Sent", 0, {}}), "");

  // Children come sorted by name without regard to case.
  std::vector<std::u16string> names;
  for (int32_t id : tree.Children(TFolder::kRootNumber)) names.push_back(tree.DisplayName(id));
  // The case is ignored when sorting, so INBOX comes first and Work last.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"INBOX", u"Sent", u"Trash", u"Work"}));

  // A rename takes the folders below along.
  ASSERT_EQ(tree.Update(work, {u"Jobs", 0, {}}), "");
  EXPECT_EQ(StoredPaths(), (std::vector<std::string>{"INBOX", "Jobs", "Jobs/Old", "Jobs/Old/Older",
                                                     "Jobs/Sent", "Sent", "Trash"}));
  // Trash already exists at the root, so renaming Jobs to it is refused.
  EXPECT_NE(tree.Update(work, {u"Trash", 0, {}}), "");

  EXPECT_NE(tree.Delete(TFolder::kRootNumber, false), "");
  // Deleting Jobs also removes Old, Older and Sent below it.
  ASSERT_EQ(tree.Delete(work, true), "");
  EXPECT_EQ(StoredPaths(), (std::vector<std::string>{"INBOX", "Sent", "Trash"}));
}

TEST_F(FolderTreeTest, FlagsAndSharingAreStored) {
  TFolderTree tree(folders_.get());
  ASSERT_TRUE(tree.Reload());
  int32_t id = 0;
  const std::vector<TGroupAccess> sharing = {{2, kAllFolderRights}, {3, 1 | 2}};
  ASSERT_EQ(tree.Create(TFolder::kRootNumber, {u"Entwürfe", 1 << TFolder::kMarked, sharing}, &id),
            "");
  // The name is stored in its mailbox form and shown in Unicode.
  TRefHolder<TFolder> stored = Stored("Entw&APw-rfe");
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->Flag(TFolder::kMarked));
  EXPECT_EQ(stored->GroupAccess(), sharing);
  // A folder shared with groups is marked `special`.
  EXPECT_TRUE(tree.Find(id)->special);
  EXPECT_EQ(tree.DisplayName(id), u"Entwürfe");

  // Update replaces the flags and the sharing outright; clearing the sharing clears `special`.
  ASSERT_EQ(tree.Update(id, {u"Entwürfe", 1 << TFolder::kNoSelect, {}}), "");
  stored = Stored("Entw&APw-rfe");
  EXPECT_EQ(stored->Flags(), 1 << TFolder::kNoSelect);
  EXPECT_TRUE(stored->GroupAccess().empty());
  EXPECT_FALSE(tree.Find(id)->special);
}

TEST_F(FolderTreeTest, DialogAddsSharesAndDeletes) {
  TFoldersDialog dialog(folders_.get(), {{2, "Staff"}, {3, "Sales"}}, "alice");
  ASSERT_EQ(dialog.Selected(), TFolder::kRootNumber);
  dialog.NewFolder();
  EXPECT_EQ(dialog.State(), TFoldersDialog::TState::Adding);
  // The selection stays with the pending change.
  EXPECT_FALSE(dialog.Tree()->isEnabled());
  dialog.NameEdit()->setText("Projects");
  dialog.FlagBox(TFolder::kNoInferiors)->setChecked(true);
  // Item 0 is Staff (group 2): nothing is shared yet, so others_ lists the groups in the order
  // given.
  dialog.OtherGroups()->item(0)->setSelected(true);
  dialog.ShareButton()->click();
  ASSERT_TRUE(dialog.Save());
  EXPECT_EQ(dialog.State(), TFoldersDialog::TState::None);
  TRefHolder<TFolder> stored = Stored("Projects");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Flags(), 1 << TFolder::kNoInferiors);
  EXPECT_EQ(stored->GroupAccess(), (std::vector<TGroupAccess>{{2, kAllFolderRights}}));

  // Editing a shared group's rights.
  dialog.SharedList()->topLevelItem(0)->setSelected(true);
  dialog.RightBox(8)->setChecked(false);
  EXPECT_EQ(dialog.State(), TFoldersDialog::TState::Editing);
  EXPECT_EQ(dialog.SharedList()->topLevelItem(0)->text(1), "lrswipcd-");
  ASSERT_TRUE(dialog.Save());
  EXPECT_EQ(Stored("Projects")->GroupAccess(), (std::vector<TGroupAccess>{{2, 255}}));

  // An invalid name keeps the change pending and says why.
  dialog.NameEdit()->setText("a/b");
  dialog.FlagBox(TFolder::kMarked)->setChecked(true);
  EXPECT_FALSE(dialog.Save());
  EXPECT_EQ(dialog.State(), TFoldersDialog::TState::Editing);
  // The name check's message goes to the scripted confirmations.
  ASSERT_FALSE(confirmations_.told.empty());
  dialog.Revert();
  EXPECT_EQ(dialog.NameEdit()->text(), "Projects");

  // Delete: cancelled, then confirmed.
  dialog.ask_delete = [](const QString&) { return std::optional<bool>(); };
  dialog.DeleteFolder();
  EXPECT_TRUE(Stored("Projects"));
  dialog.ask_delete = [](const QString& name) {
    EXPECT_EQ(name, "Projects");
    return std::optional<bool>(true);
  };
  dialog.DeleteFolder();
  EXPECT_FALSE(Stored("Projects"));
  // Projects sat under the root, so the root becomes the selection after the delete.
  EXPECT_EQ(dialog.Selected(), TFolder::kRootNumber);
}

TEST_F(FolderTreeTest, DialogImportsAMailboxIntoTheSelectedFolder) {
  int32_t id = 0;
  {
    // This tree goes out of scope before the dialog reads the same set.
    TFolderTree tree(folders_.get());
    ASSERT_TRUE(tree.Reload());
    ASSERT_EQ(tree.Create(TFolder::kRootNumber, {u"Imported", 0, {}}, &id), "");
  }
  const std::string mailbox = temp_.Path() + "in.mbox";
  // Two messages; the expected contents show the From_ lines dropped, ">From" turned back into
  // "From", and line ends stored as CRLF.
  std::ofstream(mailbox, std::ios::binary)
      << "From a@example.org Mon Jan  5 10:20:30 2015\nSubject: one\n\nbody\n\n"
         "From b@example.org Mon Jan  5 10:20:31 2015\nSubject: two\n\n>From me\n";
  TFoldersDialog dialog(folders_.get(), {}, "alice");
  dialog.choose_mailbox = [&] { return QString::fromStdString(mailbox); };
  ASSERT_TRUE(dialog.SelectFolder(id));
  dialog.ImportMailbox();
  ASSERT_FALSE(confirmations_.told.empty());
  EXPECT_EQ(confirmations_.told.back(), "2 message(s) have been imported");
  TRefHolder<TMessages> messages(Stored("Imported")->OpenMessages());
  ASSERT_TRUE(messages);
  std::vector<std::string> contents;
  TReadOperation read(*messages);
  messages->ForEach([&](TMessage& message) {
    contents.push_back(message.ReadLargeField(TMessage::kContent));
    return true;
  });
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"Subject: one\r\n\r\nbody\r\n",
                                                "Subject: two\r\n\r\nFrom me\r\n"}));
}

TEST_F(FolderTreeTest, ClosingWithAPendingChangeAsks) {
  struct Case {
    TAnswer answer;
    bool closed;
    bool stored;
  } cases[] = {
      {TAnswer::Cancel, false, false}, {TAnswer::No, true, false}, {TAnswer::Yes, true, true}};
  for (const Case& c : cases) {
    // A fresh dialog for each answer; NewFolder alone makes the change pending, because setText
    // does not count as an edit.
    TFoldersDialog dialog(folders_.get(), {}, "alice");
    dialog.show();
    dialog.NewFolder();
    dialog.NameEdit()->setText("Pending");
    confirmations_.answers = {c.answer};
    // Cancel keeps the window open and stores nothing, No closes without storing, and Yes saves
    // "Pending" and closes.
    EXPECT_EQ(dialog.close(), c.closed);
    EXPECT_EQ(static_cast<bool>(Stored("Pending")), c.stored);
    EXPECT_EQ(confirmations_.asked.back(), kSaveChangesQuestion);
  }
}

}  // namespace
}  // namespace quillon::pages
