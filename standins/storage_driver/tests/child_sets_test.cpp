// Data sets that belong to a parent record: users of a domain, folders of a user, messages and
// access lists of a folder.
#include "standins/storage_driver/tests/driver_fixture.h"

namespace quillon::sqldrv::testing {
namespace {

class ChildSetTest : public DriverTest {
 protected:
  // Creates a domain the way the console does: insert, ask for a new key for its users, write it
  // into tag 6.
  std::string NewDomain(QHandle domains, const std::string& name) {
    Insert(domains, Block().Str(1, name).Build());
    TParentChain chain{0, nullptr};
    std::string key = CountedToStr(ops().GetNewKey(kUsers, &chain));
    std::vector<uint8_t> changes = Block().Str(6, key).Build();
    EXPECT_EQ(ops().UpdateRecord(domains, changes.data(), CountedText(name).data()), 0);
    return key;
  }
  std::string Uid(QHandle set) { return CountedToStr(ops().GetDataSetUID(set)); }
};

TEST_F(ChildSetTest, EachParentHasItsOwnSet) {
  QHandle domains = Open(kDomains);
  std::string first = NewDomain(domains, "one.test");
  std::string second = NewDomain(domains, "two.test");
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second) << "new keys never repeat";

  QHandle users_one = Open(kUsers, first);
  QHandle users_two = Open(kUsers, second);
  Insert(users_one, Block().Str(1, "ann").Build());
  Insert(users_two, Block().Str(1, "ann").Build());
  Insert(users_two, Block().Str(1, "bob").Build());
  EXPECT_EQ(ops().GetRecordCount(users_one), 1);
  EXPECT_EQ(ops().GetRecordCount(users_two), 2);

  EXPECT_EQ(Uid(domains), "SQLDRV\\DOMAINS");
  EXPECT_EQ(Uid(users_one), "SQLDRV\\USERS\\" + first);
  EXPECT_NE(Uid(users_one), Uid(users_two));
  // A second handle on the same set sees the same records and identifier.
  QHandle again = Open(kUsers, first);
  EXPECT_EQ(Uid(again), Uid(users_one));
  EXPECT_EQ(Names(again, 1), std::vector<std::string>{"ann"});

  // A record handle of one set does not walk another.
  QHandle ann = Find(users_one, CountedText("ann"));
  EXPECT_EQ(ops().NextRecord(users_two, ann), 0);
}

TEST_F(ChildSetTest, EmptyParametersNameTheSetAfterItsParents) {
  QHandle domains = Open(kDomains);
  Insert(domains, Block().Str(1, "Chain.Test").Build());
  QHandle domain = Find(domains, CountedText("chain.test"));
  TParentEntry entries[] = {{ops().GetField, domain}};
  TParentChain chain{1, entries};
  QHandle users = Open(kUsers, {}, &chain);
  ASSERT_NE(users, 0);
  EXPECT_EQ(Uid(users), "SQLDRV\\USERS\\@CHAIN.TEST");
  Insert(users, Block().Str(1, "carl").Build());
  EXPECT_EQ(ops().GetRecordCount(Open(kUsers, {}, &chain)), 1);

  // Without parameters and without a parent there is no set to open.
  EXPECT_EQ(Open(kUsers), 0);
  EXPECT_EQ(Open(kMessages), 0);
  EXPECT_TRUE(Logged("the parameter block is empty"));
}

TEST_F(ChildSetTest, FolderOneIsFoundByItsNumber) {
  QHandle folders = Open(kFolders, "USER-1");
  // What the console does when it opens a user's folders.
  EXPECT_EQ(Find(folders, CountedInt(1)), 0);
  std::string counters(16, '\0');
  Insert(folders, Block().Int(1, 1).Raw(2, counters).Build());
  QHandle root = Find(folders, CountedInt(1));
  ASSERT_NE(root, 0);
  EXPECT_EQ(ops().GetFieldLength(root, 2), 16);

  QHandle inbox = Insert(folders, Block().Str(3, "INBOX").Build());
  EXPECT_EQ(Number(inbox, 1), 2) << "folders are numbered on insert";
  Insert(folders, Block().Str(3, "INBOX/Work").Int(4, 0).Build());
  EXPECT_NE(Find(folders, CountedText("inbox")), 0);
  EXPECT_EQ(Number(Find(folders, CountedInt(3)), 1), 3);

  QHandle refused = 0;
  EXPECT_NE(ops().InsertRecord(folders, Block().Str(3, "Inbox").Build().data(), &refused), 0);
  EXPECT_NE(ops().InsertRecord(folders, Block().Int(4, 0).Build().data(), &refused), 0)
      << "a folder needs a name or a number";
}

TEST_F(ChildSetTest, DeletingAParentEmptiesTheSetsItOwns) {
  QHandle domains = Open(kDomains);
  std::string users_key = NewDomain(domains, "gone.test");
  QHandle users = Open(kUsers, users_key);
  TParentChain chain{0, nullptr};
  std::string folders_key = CountedToStr(ops().GetNewKey(kFolders, &chain));
  Insert(users, Block().Str(1, "ann").Str(8, folders_key).Build());
  QHandle folders = Open(kFolders, folders_key);
  std::string messages_key = CountedToStr(ops().GetNewKey(kMessages, &chain));
  Insert(folders, Block().Str(3, "INBOX").Str(7, messages_key).Build());
  QHandle acls = Open(kAcls, messages_key);
  Insert(acls, Block().Str(1, "anyone").Int(2, 3).Build());
  QHandle messages = Open(kMessages, messages_key);
  Insert(messages, Block().Int64(5, 1).Int(3, 0).Build());

  // A referral user names another user in tag 8: its target's sets are not its own.
  QHandle referral = Insert(users, Block().Str(1, "ref").Int(11, 8).Str(8, folders_key).Build());
  ASSERT_NE(referral, 0);
  EXPECT_NE(ops().DeleteRecord(users, CountedText("ref").data()), 0);
  EXPECT_EQ(ops().GetRecordCount(folders), 1);

  uint64_t before = Stamp(messages);
  EXPECT_NE(ops().DeleteRecord(domains, CountedText("gone.test").data()), 0);
  EXPECT_EQ(ops().GetRecordCount(users), 0);
  EXPECT_EQ(ops().GetRecordCount(folders), 0);
  EXPECT_EQ(ops().GetRecordCount(acls), 0);
  EXPECT_EQ(ops().GetRecordCount(messages), 0);
  EXPECT_GT(Stamp(messages), before);
}

TEST_F(ChildSetTest, ExistingKeysAreReadThroughTheChain) {
  QHandle domains = Open(kDomains);
  std::string key = NewDomain(domains, "exist.test");
  QHandle domain = Find(domains, CountedText("exist.test"));
  TParentEntry entries[] = {{ops().GetField, domain}};
  TParentChain chain{1, entries};
  // No set was opened under that key yet.
  EXPECT_EQ(ops().GetExistKey(kUsers, &chain, nullptr), nullptr);
  Open(kUsers, key);
  EXPECT_EQ(CountedToStr(ops().GetExistKey(kUsers, &chain, nullptr)), key);
  EXPECT_EQ(CountedToStr(ops().GetExistKey(kUsers, nullptr, &chain)), key);
  EXPECT_EQ(ops().GetExistKey(kDomains, &chain, nullptr), nullptr);
}

}  // namespace
}  // namespace quillon::sqldrv::testing
