/*
 * Tests the folder model of one user's mailbox. The free tests cover path normalisation, where a
 * leading INBOX component is matched in any case; tree linking of a flat folder list by path;
 * message block layout; and message numbering. The fixture tests work on the folder set of user
 * "bob", stored through the fake driver: creating, renaming and deleting folders, counters, which
 * driver holds messages and access lists, referral resolution, and deferred or single-insert
 * message writes. SetUp builds domain "a.test" with users "bob" and "carol" and keeps bob's folder
 * set open in folders_ until TearDown releases it.
 */
#include "model/folder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "model/acl.h"
#include "model/domain.h"
#include "model/message.h"
#include "model/tests/model_fixture.h"
#include "model/user.h"

namespace quillon {
namespace {

using testing::kSecondDriverGuid;
using testing::ModelTest;

// Domain "a.test" with user "bob", whose folders are open.
class FolderTest : public ModelTest {
 protected:
  // The domain and both users name the default driver GUID, so OpenFolders for bob resolves to the
  // main holder.
  void SetUp() override {
    TRefHolder<TDomains> domains(OpenDomains(drivers_));
    ASSERT_TRUE(Store(*domains, DomainBlock("a.test", kDefaultDriverGuid)));
    TRefHolder<TDomain> domain(domains->Find("a.test"));
    TRefHolder<TUsers> users(domain->OpenUsers());
    for (const char* name : {"bob", "carol"}) {
      ASSERT_TRUE(
          Store(*users, TBlockBuilder()
                            .Str(TUser::kName, name)
                            .Bytes(TUser::kFoldersDriver, kDefaultDriverGuid.bytes.data(), 16)));
    }
    TRefHolder<TUser> bob(users->Find("bob"));
    // Only the folder set outlives SetUp; the domain, users and bob holders are released when
    // SetUp returns.
    folders_.reset(bob->OpenFolders());
    ASSERT_TRUE(folders_);
  }
  void TearDown() override {
    // Released before the base TearDown, which expects no live handles; a folder set still held
    // here would fail that check.
    folders_.reset();
    ModelTest::TearDown();
  }
  // Stores the record directly rather than through CreateFolder, so the whole path is taken as
  // given and no parent is checked. That is how tests place a folder such as "Gone/Child" whose
  // parent does not exist. The static counter is shared by every test in the process and is
  // incremented before use, so the first stored folder is 101 and numbers never repeat within a
  // run. The given extra fields are kept, and the number and name are appended to them.
  void StoreFolder(TFolders& folders, const std::string& name, TBlockBuilder extra = {}) {
    static int32_t number = 100;
    ASSERT_TRUE(Store(folders, extra.Int(TFolder::kNumber, ++number).Str(TFolder::kName, name)));
  }

  TRefHolder<TFolders> folders_;
};

// Only a whole first component equal to "inbox" in any case becomes "INBOX". Later components,
// longer names such as "INBOXES", the empty path and a trailing slash are left as they are.
TEST(FolderPath, InboxIsMatchedInAnyCase) {
  struct Case {
    const char* path;
    const char* normal;
  } cases[] = {
      {"inbox", "INBOX"},
      {"Inbox/Sub/inbox", "INBOX/Sub/inbox"},
      {"INBOXES", "INBOXES"},
      {"Sub/inbox", "Sub/inbox"},
      {"", ""},
      {"inBox/", "INBOX/"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeFolderPath(c.path), c.normal) << c.path;
}

// The links worked out from the paths: each row is one folder of the list, in list order, with
// the links it must get.
TEST(LinkFolderTree, LinksFoldersByTheirPathsInListOrder) {
  struct Row {
    int32_t id;
    const char* path;
    int32_t parent, first_child, next_sibling;
    const char* name;
  } rows[] = {
      {5, "inbox/Work", 3, 7, 6, "Work"},       {1, "", 0, 3, 0, ""},
      {3, "INBOX", 1, 5, 4, "INBOX"},           {4, "Sent", 1, 0, 0, "Sent"},
      {7, "Inbox/work/2024", 5, 0, 0, "2024"},  {6, "INBOX/Play", 3, 0, 0, "Play"},
      {8, "Lost/Child", 0, 0, 0, "Child"},       // no folder "Lost"
      {0, "Unnumbered", 0, 0, 0, "Unnumbered"},  // cannot be linked to
      {9, "Twice", 0, 0, 0, "Twice"},            // the number is repeated
      {9, "Twice/Again", 0, 0, 0, "Again"},
  };
  std::vector<TFolderNode> nodes;
  for (const Row& row : rows) {
    TFolderNode node;
    node.id = row.id;
    node.path = row.path;
    // A stale non-zero link is set on every node to show that LinkFolderTree rewrites each link,
    // including the ones that end up 0, rather than only filling empty ones.
    node.next_sibling = 99;  // stale links are overwritten
    nodes.push_back(std::move(node));
  }
  LinkFolderTree(nodes);
  // Index i of nodes is compared with row i, so the linking must keep the vector's order.
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Row& row = rows[i];
    EXPECT_EQ(nodes[i].parent, row.parent) << row.path;
    EXPECT_EQ(nodes[i].first_child, row.first_child) << row.path;
    EXPECT_EQ(nodes[i].next_sibling, row.next_sibling) << row.path;
    EXPECT_EQ(nodes[i].name, row.name) << row.path;
  }
}

// The tree as stored: new folders go below their parent with the next free number and the fields
// the caller gave; names are checked against the level they go into.
TEST_F(FolderTest, FoldersAreCreatedUnderTheirParentAndReadBackAsATree) {
  const TFolderNode* root = nullptr;
  // The root holds number 1, so the first created folder takes 2, and its name is normalised to
  // "INBOX".
  TRefHolder<TFolder> inbox(folders_->CreateFolder(TFolder::kRootNumber, "inbox"));
  ASSERT_TRUE(inbox);
  EXPECT_EQ(inbox->Name(), "INBOX");
  EXPECT_EQ(inbox->Number(), 2);
  // The number 77 and the name "ignored" in these fields are replaced by the next free number (3)
  // and the path under the parent. The flags and group-access bytes are kept, as the later check
  // of tree[2].flags shows.
  const std::vector<uint8_t> fields =
      TBlockBuilder()
          .Int(TFolder::kNumber, 77)
          .Str(TFolder::kName, "ignored")
          .Int(TFolder::kFlags, 1 << TFolder::kNoInferiors)
          .Bytes(TFolder::kGroupAccess, std::vector<uint8_t>{3, 0, 0, 0, 0xFF, 1, 0, 0}.data(), 8)
          .Build();
  TRefHolder<TFolder> work(folders_->CreateFolder(2, "Work", fields.data()));
  ASSERT_TRUE(work);
  EXPECT_EQ(work->Name(), "INBOX/Work");
  EXPECT_EQ(work->Number(), 3);
  EXPECT_TRUE(work->Flag(TFolder::kNoInferiors));
  ASSERT_TRUE(TRefHolder<TFolder>(folders_->CreateFolder(TFolder::kRootNumber, "Sent")));

  // The refused cases are a sibling name differing only in case ("WORK" beside "Work"), an empty
  // name, a name containing the separator, parent 42 which does not exist, and "Inbox" beside the
  // root's INBOX.
  struct Refused {
    int32_t parent;
    const char* name;
  } refused[] = {{2, "WORK"}, {2, ""}, {2, "a/b"}, {42, "Orphan"}, {1, "Inbox"}};
  for (const Refused& r : refused)
    EXPECT_FALSE(TRefHolder<TFolder>(folders_->CreateFolder(r.parent, r.name))) << r.name;

  // Four nodes remain (root, INBOX, Work, Sent), so none of the refused creations stored anything.
  const std::vector<TFolderNode> tree = folders_->ReadTree();
  ASSERT_EQ(tree.size(), 4u);
  // The root is found by id because its place in the returned vector is not what is being tested.
  for (const TFolderNode& node : tree)
    if (node.id == TFolder::kRootNumber) root = &node;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->first_child, 2);
  EXPECT_EQ(tree[1].id, 2);
  // INBOX's first child is Work (3) and its next sibling is Sent (4), matching the creation order.
  EXPECT_EQ(tree[1].first_child, 3);
  EXPECT_EQ(tree[1].next_sibling, 4);
  EXPECT_FALSE(tree[1].special);
  EXPECT_EQ(tree[2].name, "Work");
  EXPECT_TRUE(tree[2].special);
  EXPECT_EQ(tree[2].flags, 1 << TFolder::kNoInferiors);
  EXPECT_EQ(tree[2].record->Number(), 3);
}

// A new name moves the folders below along; a sibling's name or the root is refused.
TEST_F(FolderTest, RenamingAFolderMovesItsSubtree) {
  // The trailing numbers are those CreateFolder hands out in this order. Folder 6 shares the name
  // "Old" but sits at the root, outside the subtree being renamed.
  ASSERT_TRUE(TRefHolder<TFolder>(folders_->CreateFolder(1, "Projects")));  // 2
  ASSERT_TRUE(TRefHolder<TFolder>(folders_->CreateFolder(2, "Old")));       // 3
  ASSERT_TRUE(TRefHolder<TFolder>(folders_->CreateFolder(3, "Deep")));      // 4
  ASSERT_TRUE(TRefHolder<TFolder>(folders_->CreateFolder(2, "Other")));     // 5
  ASSERT_TRUE(TRefHolder<TFolder>(folders_->CreateFolder(1, "Old")));       // 6, not below
  {
    // A message is added to the deepest folder before the rename so that the end of the test can
    // show it followed the folder.
    TRefHolder<TFolder> deep(folders_->FindFolder("Projects/Old/Deep"));
    TRefHolder<TMessages> messages(deep->OpenMessages());
    TMemoryStream content;
    content.Write("x", 1);
    ASSERT_TRUE(TRefHolder<TMessage>(messages->AddMessage(TNewMessage{}, content)));
  }
  // The refused renames are "other", which clashes with sibling "Other" ignoring case; the root;
  // and a name containing the separator.
  EXPECT_FALSE(folders_->RenameFolder(3, "other"));
  EXPECT_FALSE(folders_->RenameFolder(1, "Root"));
  EXPECT_FALSE(folders_->RenameFolder(3, "x/y"));
  // Renaming 3 rewrites its own path and every path below it ("Projects/Old/Deep" becomes
  // "Projects/New/Deep"). The root-level "Old" is untouched.
  ASSERT_TRUE(folders_->RenameFolder(3, "New"));
  // A folder whose parent is missing keeps its place too.
  StoreFolder(*folders_, "Gone/Child");
  ASSERT_TRUE(folders_->RenameFolder(
      TRefHolder<TFolder>(folders_->FindFolder("Gone/Child"))->Number(), "Kid"));
  std::vector<std::string> paths;
  for (const TFolderNode& node : folders_->ReadTree()) paths.push_back(node.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"", "Projects", "Projects/New", "Projects/New/Deep",
                                             "Projects/Other", "Old", "Gone/Kid"}));
  const std::vector<TFolderNode> tree = folders_->ReadTree();
  // Deep keeps number 3 as its parent after the rename, so the links are by number and not by
  // path.
  EXPECT_EQ(tree[3].parent, 3);
  // The messages are keyed apart from the path, so they move with their folder.
  TRefHolder<TMessages> moved(tree[3].record->OpenMessages());
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->RecordCount(), 1);
}

// A subtree goes deepest first, children in sibling order, each folder's messages before it when
// asked; a failing step stops the deletion and leaves the rest.
TEST_F(FolderTest, DeletingASubtreeGoesDeepestFirst) {
  ASSERT_TRUE(TRefHolder<TFolder>(folders_->CreateFolder(1, "A")));     // 2
  ASSERT_TRUE(TRefHolder<TFolder>(folders_->CreateFolder(2, "B")));     // 3
  ASSERT_TRUE(TRefHolder<TFolder>(folders_->CreateFolder(3, "C")));     // 4
  ASSERT_TRUE(TRefHolder<TFolder>(folders_->CreateFolder(2, "D")));     // 5
  ASSERT_TRUE(TRefHolder<TFolder>(folders_->CreateFolder(1, "Keep")));  // 6
  // The root and an unknown number are both refused.
  EXPECT_FALSE(folders_->DeleteTree(TFolder::kRootNumber, false));
  EXPECT_FALSE(folders_->DeleteTree(42, false));

  // With the first record deletion failing, DeleteTree(2) reports failure and all six folders
  // remain. Deletion starts at the deepest folder, so nothing was removed before the failure.
  fake_.Fail("DeleteRecord");
  EXPECT_FALSE(folders_->DeleteTree(2, false));
  fake_.Fail("DeleteRecord", false);
  EXPECT_EQ(folders_->ReadTree().size(), 6u);

  // Messages in a folder of the subtree and in one beside it.
  TMemoryStream content;
  content.Write("x", 1);
  std::vector<TRefHolder<TMessages>> messages;
  for (int32_t id : {4, 6}) {
    // The folders are looked up by number key, and message sets are held open on A/B/C (4) and
    // Keep (6).
    TRefHolder<TFolder> folder(static_cast<TFolder*>(folders_->FindRecord(NumberKey(id).data())));
    ASSERT_TRUE(folder);
    messages.emplace_back(folder->OpenMessages());
    ASSERT_TRUE(messages.back());
    TNewMessage fields;
    fields.number = NewMessageNumber();
    ASSERT_TRUE(TRefHolder<TMessage>(messages.back()->AddMessage(fields, content)));
  }

  // Clears the call log so that only the calls of the next deletion are examined.
  fake_.TakeCalls();
  ASSERT_TRUE(folders_->DeleteTree(3, false));
  std::vector<std::string> steps;
  std::istringstream calls(fake_.TakeCalls());
  for (std::string line; std::getline(calls, line);)
    if (line.starts_with("DeleteRecord")) steps.push_back(line);
  // C goes before B, and sibling D (5) is not part of the subtree of 3.
  EXPECT_EQ(steps, (std::vector<std::string>{"DeleteRecord A/B/C", "DeleteRecord A/B"}));
  // With false the messages are not deleted, so the set still held open on the removed C still
  // counts its one message.
  EXPECT_EQ(messages[0]->RecordCount(), 1);

  // The recreated B gets 7, not the freed 3.
  ASSERT_TRUE(TRefHolder<TFolder>(folders_->CreateFolder(2, "B")));  // 7
  ASSERT_TRUE(TRefHolder<TFolder>(folders_->CreateFolder(7, "C")));  // 8
  TRefHolder<TFolder> c(folders_->FindFolder("A/B/C"));
  messages[0].reset(c->OpenMessages());
  ASSERT_TRUE(TRefHolder<TMessage>(messages[0]->AddMessage(TNewMessage{}, content)));
  // With true, the message in the new C is deleted along with the folders, while Keep's message is
  // untouched. Only the root and Keep remain.
  ASSERT_TRUE(folders_->DeleteTree(2, true));
  EXPECT_EQ(messages[0]->RecordCount(), 0);
  EXPECT_EQ(messages[1]->RecordCount(), 1);
  std::vector<std::string> left;
  for (const TFolderNode& node : folders_->ReadTree()) left.push_back(node.path);
  EXPECT_EQ(left, (std::vector<std::string>{"", "Keep"}));
}

TEST_F(FolderTest, AFolderWithChildrenCannotBeDeleted) {
  StoreFolder(*folders_, "INBOX");
  StoreFolder(*folders_, "INBOX/Work");
  StoreFolder(*folders_, "INBOX/Workshop");
  try {
    // A folder with a child makes DeleteFolder throw an Error carrying this text rather than
    // return false.
    folders_->DeleteFolder("inbox");
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "(TFolders.DeleteFolder) Folder has child and cannot be deleted");
  }
  // After the throw the folder set's lock is no longer held as writer.
  EXPECT_FALSE(folders_->Lock()->IsWriter());
  // "INBOX/Workshop" is no child of "INBOX/Work".
  EXPECT_TRUE(folders_->DeleteFolder("Inbox/Work"));
  EXPECT_EQ(folders_->FindFolder("INBOX/Work"), nullptr);
  TRefHolder<TFolder> inbox(folders_->FindFolder("inbox"));
  ASSERT_TRUE(inbox);
  EXPECT_EQ(inbox->Name(), "INBOX");
}

TEST_F(FolderTest, CountersAreReadOneByOne) {
  // Three little-endian 32-bit counters: 1, 2 and 3.
  const uint8_t counters[12] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
  StoreFolder(*folders_, "Counted", TBlockBuilder().Bytes(TFolder::kCounters, counters, 12));
  TRefHolder<TFolder> folder(folders_->FindFolder("Counted"));
  EXPECT_EQ(folder->Counter(0), 1u);
  EXPECT_EQ(folder->Counter(2), 3u);
  // Index 3 would start at byte 12, past the 12 stored bytes, so it reads as 0, and so does index
  // 4.
  EXPECT_EQ(folder->Counter(3), 0u);  // not covered
  EXPECT_EQ(folder->Counter(4), 0u);
  // No messages-driver field was stored, yet the folder reports the default driver GUID.
  EXPECT_EQ(folder->MessagesDriverGuid(), kDefaultDriverGuid);
}

TEST_F(FolderTest, MessagesAndAccessListsOpenBelowTheFolder) {
  // Only "Shared" carries the second driver's GUID. Its messages and access lists both open on
  // second_, while "Local" stays on main_.
  StoreFolder(*folders_, "Shared",
              TBlockBuilder().Bytes(TFolder::kMessagesDriver, kSecondDriverGuid.bytes.data(), 16));
  StoreFolder(*folders_, "Local");
  TRefHolder<TFolder> shared(folders_->FindFolder("Shared"));
  TRefHolder<TFolder> local(folders_->FindFolder("Local"));
  TRefHolder<TMessages> shared_messages(shared->OpenMessages());
  TRefHolder<TAcls> acls(shared->OpenAcls());
  TRefHolder<TMessages> local_messages(local->OpenMessages());
  ASSERT_TRUE(shared_messages && acls && local_messages);
  EXPECT_EQ(shared_messages->Driver(), second_);
  EXPECT_EQ(acls->Driver(), second_);
  // Without tag 6 the default driver keeps the messages.
  EXPECT_EQ(local_messages->Driver(), main_);
  // The two message sets, on different drivers, report different UID hashes.
  EXPECT_NE(shared_messages->UidHash(), local_messages->UidHash());

  // An access entry stored under identifier "carol" is found again by that identifier with its
  // rights intact.
  ASSERT_TRUE(Store(*acls, TBlockBuilder().Str(TAcl::kIdentifier, "carol").Int(TAcl::kRights, 5)));
  TRefHolder<TAcl> acl(acls->Find("carol"));
  EXPECT_EQ(acl->Rights(), 5);
}

TEST_F(FolderTest, FolderReferralsNameAnAddressAndAPath) {
  {
    TRefHolder<TDomains> domains(OpenDomains(drivers_));
    TRefHolder<TDomain> domain(domains->Find("a.test"));
    TRefHolder<TUsers> users(domain->OpenUsers());
    TRefHolder<TUser> carol(users->Find("carol"));
    TRefHolder<TFolders> carol_folders(carol->OpenFolders());
    StoreFolder(*carol_folders, "INBOX/Shared");
  }
  // A target of the form user@domain/path resolves. An empty domain after "@" also resolves, and
  // so does "inbox" in any case in the path. A target without a path or without "@" is a syntax
  // error, an unknown folder is unresolvable (the double space is part of the expected text), and
  // a target naming bob's own Link is a loop.
  struct Case {
    const char* target;
    const char* message;  // nil: resolves
  } cases[] = {
      {"carol@a.test/inbox/Shared", nullptr},
      {"carol@/INBOX/Shared", nullptr},
      {"carol@a.test", "Referral syntax error for folder 'Link'"},
      {"carol/INBOX/Shared", "Referral syntax error for folder 'Link'"},
      {"carol@a.test/INBOX/None", "Referral unresolvable  for folder 'Link'"},
      {"bob@a.test/Link", "Referral loop for folder 'Link'"},
  };
  for (const Case& c : cases) {
    // Errors are cleared on each pass so that only this case's reports are compared.
    hooks_.Errors().clear();
    // The previous case's Link is removed before a new one is stored under the same name.
    folders_->Delete("Link");
    StoreFolder(*folders_, "Link",
                TBlockBuilder()
                    .Int(TFolder::kFlags, 1 << TFolder::kReferral)
                    .Str(TFolder::kMessagesParams, c.target));
    TRefHolder<TFolder> link(folders_->FindFolder("Link"));
    TRefHolder<TMessages> messages(link->OpenMessages());
    if (c.message == nullptr) {
      ASSERT_TRUE(messages) << c.target;
      // The message set opened through the referral has carol's "INBOX/Shared" as its parent, not
      // Link.
      EXPECT_EQ(static_cast<TFolder*>(messages->Parent())->Name(), "INBOX/Shared");
      EXPECT_TRUE(hooks_.Errors().empty()) << c.target;
    } else {
      EXPECT_FALSE(messages) << c.target;
      EXPECT_EQ(hooks_.Errors(), std::vector<std::string>{c.message}) << c.target;
    }
  }
}

TEST(MessageBlock, HoldsTheFieldsInOrderAfterThePatchedSize) {
  TNewMessage message;
  message.file_path = "/tmp/m1";
  message.flags = 4096;
  message.arrival = 0x01020304;
  message.number = 0x0102030405060708;
  const std::vector<uint8_t> block = MessageBlock(message);
  // A 4-byte size, then five fields, each with 8 header bytes before its data: a 7-byte path, two
  // 4-byte values and two 8-byte values. That gives 4 + 15 + 12 + 12 + 16 + 16 = 75 bytes.
  ASSERT_EQ(block.size(), 4u + (8 + 7) + (8 + 4) + (8 + 4) + (8 + 8) + (8 + 8));
  // The size is patched in after the fields are built and excludes its own 4 bytes: 75 - 4 = 71.
  EXPECT_EQ(LoadLe32(block.data()), block.size() - 4);
  // Each field header is two 32-bit words, tag then length. The path field is tag 2 with length 7,
  // and its bytes run from 12 to 18.
  EXPECT_EQ(LoadLe32(block.data() + 4), 2u);
  EXPECT_EQ(LoadLe32(block.data() + 8), 7u);
  EXPECT_EQ(std::string(block.begin() + 12, block.begin() + 19), "/tmp/m1");
  // Tag 3 sits at 19 with its length at 23, so the flags value starts at 27. Arrival (tag 4)
  // follows at 31, with its value at 39.
  EXPECT_EQ(LoadLe32(block.data() + 19), 3u);
  EXPECT_EQ(LoadLe32(block.data() + 27), 4096u);
  EXPECT_EQ(LoadLe32(block.data() + 31), 4u);
  // The number field is tag 5 at 43, with its 64-bit value at 51. A last 8-byte field, tag 7,
  // starts at 59.
  EXPECT_EQ(LoadLe32(block.data() + 43), 5u);
  EXPECT_EQ(LoadLe64(block.data() + 51), 0x0102030405060708u);
  EXPECT_EQ(LoadLe32(block.data() + 59), 7u);
}

TEST(MessageNumber, CountsUpFromTheStartTime) {
  const int64_t first = NewMessageNumber();
  const int64_t second = NewMessageNumber();
  EXPECT_EQ(second, first + 1);
  // The upper 32 bits are a time in seconds, not later than now and within the last hour. The low
  // half counts up by one on each call.
  const int64_t start = first >> 32;
  EXPECT_LE(start, static_cast<int64_t>(std::time(nullptr)));
  EXPECT_GT(start, static_cast<int64_t>(std::time(nullptr)) - 3600);
}

TEST_F(FolderTest, DeferredContentIsUploadedWhenTheWriteEnds) {
  // Uses the first folder of the set.
  TRefHolder<TFolder> inbox(folders_->Next(nullptr, false));
  TRefHolder<TMessages> messages(inbox->OpenMessages());
  ASSERT_TRUE(messages);
  TNewMessage fields;
  fields.file_path = "/tmp/m1";
  fields.number = NewMessageNumber();
  const std::vector<uint8_t> block = MessageBlock(fields);
  TMemoryStream content;
  const std::string text = "Subject: hello\r\n\r\nbody";
  content.Write(text.data(), static_cast<int64_t>(text.size()));

  // Content deferred inside an open write stays pending until EndWrite writes it.
  messages->BeginWrite();
  TRefHolder<TMessage> message(messages->Insert(block.data()));
  ASSERT_TRUE(message);
  message->DeferContent(content);
  EXPECT_EQ(messages->PendingCount(), 1);
  fake_.TakeCalls();
  messages->EndWrite();
  EXPECT_EQ(messages->PendingCount(), 0);
  const std::string calls = fake_.TakeCalls();
  // The field update call comes before OnEndWrite, so the content is written before the write
  // operation closes.
  EXPECT_LT(calls.find("EndFieldUpdate 8"), calls.find("OnEndWrite")) << calls;
  EXPECT_EQ(message->ReadLargeField(TMessage::kContent), text);
  EXPECT_EQ(message->Number(), fields.number);
}

// The add-message operation stores the block's fields and the content whole in one insert; when
// the insert fails nothing of the message is left in the folder, and no separate upload follows
// that could fail halfway.
TEST_F(FolderTest, AddMessageStoresTheBlockAndTheContentOrNothing) {
  TRefHolder<TFolder> inbox(folders_->Next(nullptr, false));
  TRefHolder<TMessages> messages(inbox->OpenMessages());
  ASSERT_TRUE(messages);
  std::string text = "Subject: hello\r\n\r\n";
  while (text.size() < 5000) text += "a line of the body that makes it span several pieces\r\n";
  TMemoryStream content;
  content.Write(text.data(), static_cast<int64_t>(text.size()));

  struct Case {
    const char* failing;  // the driver operation that fails, or nil
    bool added;
  } cases[] = {{nullptr, true}, {"InsertRecord", false}, {"WriteFieldData", true}};
  for (const Case& c : cases) {
    TNewMessage fields;
    fields.file_path = "/tmp/m1";
    fields.flags = 4096;
    fields.arrival = 86400;
    fields.number = NewMessageNumber();
    if (c.failing) fake_.Fail(c.failing);
    // The stream is moved to 100 to show that AddMessage reads the content from its start.
    content.SetPosition(100);  // read from the start whatever the position
    TRefHolder<TMessage> added(messages->AddMessage(fields, content));
    if (c.failing) fake_.Fail(c.failing, false);
    EXPECT_EQ(static_cast<bool>(added), c.added) << (c.failing ? c.failing : "none");
    // No write is left open after an add, whether it succeeded or failed.
    EXPECT_EQ(messages->WriteCount(), 0);
    if (!added) continue;
    EXPECT_EQ(added->ReadLargeField(TMessage::kContent), text);
    EXPECT_EQ(added->Flags(), 4096);
    EXPECT_EQ(added->Arrival(), 86400);
    EXPECT_EQ(added->Number(), fields.number);
  }
  // Two of the three cases added a message, and the failed insert left nothing behind.
  EXPECT_EQ(messages->RecordCount(), 2);
}

}  // namespace
}  // namespace quillon
