#include "model/folder.h"

#include <gtest/gtest.h>

#include <ctime>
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
    folders_.reset(bob->OpenFolders());
    ASSERT_TRUE(folders_);
  }
  void TearDown() override {
    folders_.reset();
    ModelTest::TearDown();
  }
  void StoreFolder(TFolders& folders, const std::string& name, TBlockBuilder extra = {}) {
    static int32_t number = 100;
    ASSERT_TRUE(Store(folders, extra.Int(TFolder::kNumber, ++number).Str(TFolder::kName, name)));
  }

  TRefHolder<TFolders> folders_;
};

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

TEST_F(FolderTest, AFolderWithChildrenCannotBeDeleted) {
  StoreFolder(*folders_, "INBOX");
  StoreFolder(*folders_, "INBOX/Work");
  StoreFolder(*folders_, "INBOX/Workshop");
  try {
    folders_->DeleteFolder("inbox");
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "(TFolders.DeleteFolder) Folder has child and cannot be deleted");
  }
  EXPECT_FALSE(folders_->Lock()->IsWriter());
  // "INBOX/Workshop" is no child of "INBOX/Work".
  EXPECT_TRUE(folders_->DeleteFolder("Inbox/Work"));
  EXPECT_EQ(folders_->FindFolder("INBOX/Work"), nullptr);
  TRefHolder<TFolder> inbox(folders_->FindFolder("inbox"));
  ASSERT_TRUE(inbox);
  EXPECT_EQ(inbox->Name(), "INBOX");
}

TEST_F(FolderTest, CountersAreReadOneByOne) {
  const uint8_t counters[12] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
  StoreFolder(*folders_, "Counted", TBlockBuilder().Bytes(TFolder::kCounters, counters, 12));
  TRefHolder<TFolder> folder(folders_->FindFolder("Counted"));
  EXPECT_EQ(folder->Counter(0), 1u);
  EXPECT_EQ(folder->Counter(2), 3u);
  EXPECT_EQ(folder->Counter(3), 0u);  // not covered
  EXPECT_EQ(folder->Counter(4), 0u);
  EXPECT_EQ(folder->MessagesDriverGuid(), kDefaultDriverGuid);
}

TEST_F(FolderTest, MessagesAndAccessListsOpenBelowTheFolder) {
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
  EXPECT_NE(shared_messages->UidHash(), local_messages->UidHash());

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
    hooks_.Errors().clear();
    folders_->Delete("Link");
    StoreFolder(*folders_, "Link",
                TBlockBuilder()
                    .Int(TFolder::kFlags, 1 << TFolder::kReferral)
                    .Str(TFolder::kMessagesParams, c.target));
    TRefHolder<TFolder> link(folders_->FindFolder("Link"));
    TRefHolder<TMessages> messages(link->OpenMessages());
    if (c.message == nullptr) {
      ASSERT_TRUE(messages) << c.target;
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
  ASSERT_EQ(block.size(), 4u + (8 + 7) + (8 + 4) + (8 + 4) + (8 + 8) + (8 + 8));
  EXPECT_EQ(LoadLe32(block.data()), block.size() - 4);
  EXPECT_EQ(LoadLe32(block.data() + 4), 2u);
  EXPECT_EQ(LoadLe32(block.data() + 8), 7u);
  EXPECT_EQ(std::string(block.begin() + 12, block.begin() + 19), "/tmp/m1");
  EXPECT_EQ(LoadLe32(block.data() + 19), 3u);
  EXPECT_EQ(LoadLe32(block.data() + 27), 4096u);
  EXPECT_EQ(LoadLe32(block.data() + 31), 4u);
  EXPECT_EQ(LoadLe32(block.data() + 43), 5u);
  EXPECT_EQ(LoadLe64(block.data() + 51), 0x0102030405060708u);
  EXPECT_EQ(LoadLe32(block.data() + 59), 7u);
}

TEST(MessageNumber, CountsUpFromTheStartTime) {
  const int64_t first = NewMessageNumber();
  const int64_t second = NewMessageNumber();
  EXPECT_EQ(second, first + 1);
  const int64_t start = first >> 32;
  EXPECT_LE(start, static_cast<int64_t>(std::time(nullptr)));
  EXPECT_GT(start, static_cast<int64_t>(std::time(nullptr)) - 3600);
}

TEST_F(FolderTest, DeferredContentIsUploadedWhenTheWriteEnds) {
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

  messages->BeginWrite();
  TRefHolder<TMessage> message(messages->Insert(block.data()));
  ASSERT_TRUE(message);
  message->DeferContent(content);
  EXPECT_EQ(messages->PendingCount(), 1);
  fake_.TakeCalls();
  messages->EndWrite();
  EXPECT_EQ(messages->PendingCount(), 0);
  const std::string calls = fake_.TakeCalls();
  EXPECT_LT(calls.find("EndFieldUpdate 8"), calls.find("OnEndWrite")) << calls;
  EXPECT_EQ(message->ReadLargeField(TMessage::kContent), text);
  EXPECT_EQ(message->Number(), fields.number);
}

// The add-message operation stores the block's fields and the content whole; when the insert or
// the upload fails nothing of the message is left in the folder.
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
  } cases[] = {{nullptr, true}, {"InsertRecord", false}, {"WriteFieldData", false}};
  for (const Case& c : cases) {
    TNewMessage fields;
    fields.file_path = "/tmp/m1";
    fields.flags = 4096;
    fields.arrival = 86400;
    fields.number = NewMessageNumber();
    if (c.failing) fake_.Fail(c.failing);
    content.SetPosition(100);  // read from the start whatever the position
    TRefHolder<TMessage> added(messages->AddMessage(fields, content));
    if (c.failing) fake_.Fail(c.failing, false);
    EXPECT_EQ(static_cast<bool>(added), c.added) << (c.failing ? c.failing : "none");
    EXPECT_EQ(messages->WriteCount(), 0);
    if (!added) continue;
    EXPECT_EQ(added->ReadLargeField(TMessage::kContent), text);
    EXPECT_EQ(added->Flags(), 4096);
    EXPECT_EQ(added->Arrival(), 86400);
    EXPECT_EQ(added->Number(), fields.number);
  }
  EXPECT_EQ(messages->RecordCount(), 1);
}

}  // namespace
}  // namespace quillon
