/*
 * Tests TUser and TUsers over the fake drivers. They cover password scrambling, the copy of the
 * inbox name into tag 15 on insert, and how group lists, quota, default sending rights, type names
 * and authentication method names are read. They also check the export row, the two Sieve large
 * fields, the folders set whose folder 1 is created on opening, and referral resolution with its
 * error messages. The fixture stores domains a.test and b.test and keeps an open user set for
 * each.
 */
#include "model/user.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/password_encoding.h"
#include "model/domain.h"
#include "model/folder.h"
#include "model/tests/model_fixture.h"

namespace quillon {
namespace {

using testing::kSecondDriverGuid;
using testing::ModelTest;

// Two domains; the users of "b.test" keep their folders in the second driver.
class UserTest : public ModelTest {
 protected:
  void SetUp() override {
    domains_.reset(OpenDomains(drivers_));
    for (const char* name : {"a.test", "b.test"}) {
      ASSERT_TRUE(Store(*domains_, DomainBlock(name, kDefaultDriverGuid)));
    }
    a_users_ = OpenUsersOf("a.test");
    b_users_ = OpenUsersOf("b.test");
    ASSERT_TRUE(a_users_ && b_users_);
  }
  void TearDown() override {
    // The user sets are released before the domain set they came from.
    a_users_.reset();
    b_users_.reset();
    domains_.reset();
    ModelTest::TearDown();
  }
  TRefHolder<TUsers> OpenUsersOf(const char* domain_name) {
    TRefHolder<TDomain> domain(domains_->Find(domain_name));
    // The holder is empty when no domain has that name.
    return TRefHolder<TUsers>(domain ? domain->OpenUsers() : nullptr);
  }
  static TBlockBuilder UserBlock(const std::string& name, const TGuid& folders_driver) {
    TBlockBuilder block;
    // The folders driver GUID is stored as its 16 raw bytes in tag 7.
    block.Str(TUser::kName, name).Bytes(TUser::kFoldersDriver, folders_driver.bytes.data(), 16);
    return block;
  }
  void StoreReferral(TUsers& users, const std::string& name, const std::string& target) {
    ASSERT_TRUE(Store(users, TBlockBuilder()
                                 .Str(TUser::kName, name)
                                 .Int(TUser::kFlags, 1 << TUser::kReferral)
                                 .Str(TUser::kFoldersParams, target)));
  }

  TRefHolder<TDomains> domains_;
  TRefHolder<TUsers> a_users_;
  TRefHolder<TUsers> b_users_;
};

TEST_F(UserTest, PasswordsAreStoredScrambled) {
  TRefHolder<TUser> user(a_users_->NewRecord());
  user->SetName("bob");
  // Bits 0 and 1 are set first; SetPassword must add bit 5 without clearing them.
  user->SetFlags(3);
  user->SetPassword("s3cret");
  EXPECT_TRUE(user->Flag(TUser::kPasswordScrambled));
  EXPECT_EQ(user->Flags() & 3, 3);  // bits 0 and 1 are kept
  EXPECT_NE(user->GetStr(TUser::kPassword), "s3cret");
  // The stored text is exactly what EncryptPassword gives for the clear password.
  EXPECT_EQ(user->GetStr(TUser::kPassword), EncryptPassword("s3cret"));
  // Inserting the changes block stores the scrambled text and bit 5, so Password on the stored
  // user gives the clear text back.
  TRefHolder<TUser> stored(a_users_->Insert(user->ChangesBlock()));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Password(), "s3cret");

  // Without flag bit 5 the stored text is the password.
  TRefHolder<TUser> plain(a_users_->NewRecord());
  // SetStr skips SetPassword, so bit 5 stays clear and Password returns the text as stored.
  plain->SetStr(TUser::kPassword, "open");
  EXPECT_EQ(plain->Password(), "open");
}

TEST_F(UserTest, ANewUserKeepsItsInboxNameInTag15) {
  struct Case {
    const char* name;
    const char* inbox;   // nullptr: no inbox given
    const char* tag15;   // nullptr: not given
    const char* stored;  // tag 15 as stored; nullptr: absent
  } cases[] = {
      {"plain", "INBOX", nullptr, "INBOX"},
      {"renamed", "Posteingang", "stale", "Posteingang"},
      {"bare", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    TRefHolder<TUser> user(a_users_->NewRecord());
    user->SetName(c.name);
    if (c.inbox) user->SetInbox(c.inbox);
    if (c.tag15) user->SetInitialInbox(c.tag15);
    // Insert goes through TUsers::InsertRecordBlock, which copies tag 5 into tag 15.
    ASSERT_TRUE(TRefHolder<TUser>(a_users_->Insert(user->ChangesBlock()))) << c.name;
    TRefHolder<TUser> stored(a_users_->Find(c.name));
    ASSERT_TRUE(stored) << c.name;
    const uint8_t* field = stored->GetField(TUser::kInitialInbox);
    if (c.stored == nullptr) {
      EXPECT_EQ(field, nullptr) << c.name;
    } else {
      EXPECT_EQ(stored->InitialInbox(), c.stored) << c.name;
    }
  }
  // Later changes of the inbox leave it.
  TRefHolder<TUser> plain(a_users_->Find("plain"));
  plain->SetInbox("Renamed");
  // Update does no such copy, so tag 15 keeps the name given at insert.
  ASSERT_TRUE(a_users_->Update(plain->ChangesBlock(), "plain"));
  plain.reset(a_users_->Find("plain"));
  EXPECT_EQ(plain->Inbox(), "Renamed");
  EXPECT_EQ(plain->InitialInbox(), "INBOX");
}

TEST_F(UserTest, BlocksAndDefaultsReadAsStored) {
  // Three little-endian 32-bit numbers (9, 2 and -1) followed by one extra byte.
  const uint8_t groups[] = {9, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7};
  uint8_t quota[20] = {};
  // Quota words 0 to 4 get 10 to 14 in their low byte; the buffer has only five words.
  for (int i = 0; i < 5; ++i) quota[4 * i] = static_cast<uint8_t>(10 + i);
  ASSERT_TRUE(Store(*a_users_, TBlockBuilder()
                                   .Str(TUser::kName, "bob")
                                   .Bytes(TUser::kGroups, groups, sizeof groups)
                                   .Bytes(TUser::kQuota, quota, sizeof quota)
                                   .Int(TUser::kUserType, 6)));
  TRefHolder<TUser> user(a_users_->Find("bob"));
  // Loaded at creation, sorted; the odd trailing byte is no number.
  ASSERT_EQ(user->GroupList().Count(), 3);
  // Init reads at offsets 0, 4 and 8 of the 13 bytes and stops at 12, where fewer than 4 bytes
  // remain, so the list holds 3 values, sorted as -1, 2, 9.
  EXPECT_EQ(user->GroupList().Value(0), -1);
  EXPECT_EQ(user->GroupList().Value(1), 2);
  EXPECT_EQ(user->GroupList().Value(2), 9);
  const TQuota read = user->Quota();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(read.words[i], 10u + i);
  // The three words missing from the 20-byte field read as zero.
  for (int i = 5; i < 8; ++i) EXPECT_EQ(read.words[i], 0u);
  EXPECT_TRUE(read.Enabled(TQuota::kMessageCount));
  EXPECT_EQ(read.Value(TQuota::kAccountSize), 11u);
  // Tag 26 is absent, so the default 27 comes back.
  EXPECT_EQ(user->SendingRights(), 27);
  // Type 6 has bits 2 and 4 but not bit 1, so the MailList check matches first.
  EXPECT_EQ(user->TypeName(), "MailList");

  user->SetGroupList({5, 1});
  EXPECT_EQ(user->GroupList().Count(), 2);
  // The stored bytes keep the order given (5, then 1), while GroupList holds them sorted.
  EXPECT_EQ(user->GetBytes(TUser::kGroups), (std::vector<uint8_t>{5, 0, 0, 0, 1, 0, 0, 0}));
  user->SetSendingRights(0);
  EXPECT_EQ(user->SendingRights(), 0);
}

TEST_F(UserTest, NamesOfTypesAndAuthenticationMethods) {
  struct Case {
    int32_t type;
    const char* name;
  } types[] = {{1, "Ordinary"}, {7, "Ordinary"}, {2, "MailList"}, {4, "Aliases"}, {8, ""}, {0, ""}};
  TRefHolder<TUser> user(a_users_->NewRecord());
  for (const Case& c : types) {
    user->SetType(c.type);
    EXPECT_EQ(user->TypeName(), c.name) << c.type;
  }
  EXPECT_STREQ(AuthMethodName(0), "Plain-text");
  EXPECT_STREQ(AuthMethodName(7), "MUTUAL-CRAM-GOST");
  // Indexes outside 0 to 7 give "<unknown>", negative ones included.
  EXPECT_STREQ(AuthMethodName(8), "<unknown>");
  EXPECT_STREQ(AuthMethodName(-1), "<unknown>");
}

TEST_F(UserTest, ExportFieldsFollowTheHeader) {
  TRefHolder<TUser> user(a_users_->NewRecord());
  user->SetName("bob");
  user->SetPassword("pw");
  user->SetFullName("Bob B");
  user->SetType(TUser::kOrdinary);
  // The referral target is set while the referral flag is still off, so the export's referral
  // column stays empty.
  user->SetReferralTarget("not shown@x");
  user->SetCcIn("in@x");
  user->SetCcOut("out@x");
  EXPECT_EQ(user->ExportFields(), (std::array<std::string, 10>{"bob", "pw", "Bob B", "Ordinary", "",
                                                               "", "", "", "in@x", "out@x"}));
  user->SetFlag(TUser::kReferral, true);
  // With the flag on, column 7 shows the target.
  EXPECT_EQ(user->ExportFields()[7], "not shown@x");
  EXPECT_STREQ(kUserExportHeader,
               "Name;Password;FullName;UserType;MailList;Aliases;MListOwner;Referral;CC_In;CC_Out");
}

// The source goes to tag 21 and the compiled form to tag 22, byte for byte: byte code holds zero
// bytes and bytes above 127.
TEST_F(UserTest, TheSieveSourceAndItsCompiledFormGoToTheirOwnTags) {
  ASSERT_TRUE(Store(*a_users_, TBlockBuilder().Str(TUser::kName, "bob")));
  TRefHolder<TUser> user(a_users_->Find("bob"));
  // HasLargeField looks at tag 19 only, so the Sieve fields below do not change it.
  EXPECT_FALSE(user->HasLargeField());
  const std::string source = "require \"fileinto\";\r\nfileinto \"Reports\";\r\n";
  // The explicit length keeps the zero bytes that a C-string constructor would cut off.
  const std::string compiled("\x01\x00\x06\x00\x00\x00\xFFReports\x00", 16);
  ASSERT_TRUE(user->WriteSieve(source, compiled));
  user.reset(a_users_->Find("bob"));
  EXPECT_EQ(user->ReadLargeField(21), source);
  EXPECT_EQ(user->ReadLargeField(22), compiled);
  EXPECT_EQ(user->SieveSource(), source);
  EXPECT_EQ(user->SieveCompiled(), compiled);
  ASSERT_TRUE(user->WriteLargeField19("x"));
  EXPECT_TRUE(user->HasLargeField());
}

TEST_F(UserTest, OpeningFoldersCreatesFolderOne) {
  ASSERT_TRUE(Store(*b_users_, UserBlock("carol", kSecondDriverGuid)));
  TRefHolder<TUser> user(b_users_->Find("carol"));
  TRefHolder<TFolders> folders(user->OpenFolders());
  ASSERT_TRUE(folders);
  // The folders set uses the driver named in the user's tag 7.
  EXPECT_EQ(folders->Driver(), second_);
  // Opening creates folder 1, so the new set holds one record.
  EXPECT_EQ(folders->RecordCount(), 1);
  TRefHolder<TFolder> first(folders->Next(nullptr, false));
  EXPECT_EQ(first->Number(), 1);
  // The new folder's counters are 16 zero bytes.
  EXPECT_EQ(first->GetBytes(TFolder::kCounters), std::vector<uint8_t>(16, 0));
  // Opening again finds it.
  folders.reset(user->OpenFolders());
  EXPECT_EQ(folders->RecordCount(), 1);
}

TEST_F(UserTest, UserReferralsResolveByAddress) {
  ASSERT_TRUE(Store(*b_users_, UserBlock("carol", kSecondDriverGuid)));
  // The domain part matches without regard to case.
  StoreReferral(*a_users_, "alias", "carol@B.TEST");
  // An address with nothing after the sign still resolves to carol here.
  StoreReferral(*a_users_, "anywhere", "carol@");
  // A target without the sign is a syntax error.
  StoreReferral(*a_users_, "nosign", "carol.b.test");
  // The message text, double space included, is what the error hook receives.
  StoreReferral(*a_users_, "ghost", "nobody@b.test");
  // ping and pong refer to each other, so resolving ping reports a loop.
  StoreReferral(*a_users_, "ping", "pong@a.test");
  StoreReferral(*a_users_, "pong", "ping@a.test");
  struct Case {
    const char* user;
    const char* message;  // nil: resolves to carol
  } cases[] = {
      {"alias", nullptr},
      {"anywhere", nullptr},
      {"nosign", "Referral syntax error for user 'nosign'"},
      {"ghost", "Referral unresolvable  for user 'ghost'"},
      {"ping", "Referral loop for user 'ping'"},
  };
  for (const Case& c : cases) {
    hooks_.Errors().clear();
    TRefHolder<TUser> user(a_users_->Find(c.user));
    ASSERT_TRUE(user) << c.user;
    TRefHolder<TFolders> folders(user->OpenFolders());
    if (c.message == nullptr) {
      ASSERT_TRUE(folders) << c.user;
      // The folders belong to the resolved target user, not to the referral user.
      EXPECT_EQ(static_cast<TUser*>(folders->Parent())->Name(), "carol");
      EXPECT_TRUE(hooks_.Errors().empty()) << c.user;
    } else {
      EXPECT_FALSE(folders) << c.user;
      EXPECT_EQ(hooks_.Errors(), std::vector<std::string>{c.message});
    }
  }
}

}  // namespace
}  // namespace quillon
