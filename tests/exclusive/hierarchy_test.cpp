// The domain hierarchy: users of a domain, folders of a user, messages and access lists of a
// folder; referrals at each level; a domain whose users live in the second driver; messages
// with their content, uploaded at once or deferred.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "foundation/stream.h"
#include "model/acl.h"
#include "model/domain.h"
#include "model/folder.h"
#include "model/message.h"
#include "model/user.h"
#include "tests/exclusive/exclusive_session.h"
#include "testsupport/temp_folder.h"

namespace quillon::testing {
namespace {

// Fixture that opens the domains set for each test; the helpers walk down domain, users, user,
// folders and inbox, each giving nullptr as soon as a level is missing, and each intermediate
// holder is released on return.
class HierarchyTest : public ExclusiveSession {
 protected:
  void SetUp() override {
    ExclusiveSession::SetUp();
    domains_.reset(OpenDomains(drivers_));
    ASSERT_TRUE(domains_);
  }
  void TearDown() override {
    // Released before the base TearDown disconnects the drivers, which needs every set released
    // first.
    domains_.reset();
    ExclusiveSession::TearDown();
  }

  TUsers* Users(std::string_view domain_name) {
    TRefHolder<TDomain> domain(domains_->Find(domain_name));
    return domain ? domain->OpenUsers() : nullptr;
  }
  TUser* User(std::string_view domain_name, std::string_view name) {
    TRefHolder<TUsers> users(Users(domain_name));
    return users ? users->Find(name) : nullptr;
  }
  TFolders* Folders(std::string_view domain_name, std::string_view user_name) {
    TRefHolder<TUser> user(User(domain_name, user_name));
    return user ? user->OpenFolders() : nullptr;
  }
  // "inbox" finds the folder listed as "INBOX"; folder lookups ignore case, as "Inbox" below shows
  // too.
  TMessages* Inbox(std::string_view user_name) {
    TRefHolder<TFolders> folders(Folders("example.com", user_name));
    TRefHolder<TFolder> inbox(folders ? folders->FindFolder("inbox") : nullptr);
    return inbox ? inbox->OpenMessages() : nullptr;
  }

  // Names read with the typed accessor of each record, in the set's order.
  template <typename S>
  static std::vector<std::string> Names(S& set) {
    std::vector<std::string> names;
    // Returning true keeps the walk going, so every record is visited in the set's order.
    set.ForEach([&](typename S::Record& record) {
      names.push_back(record.Name());
      return true;
    });
    return names;
  }

  // Inserts a raw record block and reports whether the set gave back a record; that record is
  // released at once.
  bool Store(TCustomSet& set, const TBlockBuilder& block) {
    const std::vector<uint8_t> bytes = block.Build();
    TRefHolder<TCustomRecord> stored(set.InsertRecordBlock(bytes.data()));
    return static_cast<bool>(stored);
  }

  static std::string Content(TMessage& message) {
    return message.ReadLargeField(TMessage::kContent);
  }

  TRefHolder<TDomains> domains_;
};

TEST_F(HierarchyTest, ChildSetsHangBelowTheirRecords) {
  EXPECT_EQ(Names(*domains_),
            (std::vector<std::string>{"example.com", "example.org", "example.net"}));
  TRefHolder<TDomain> domain(domains_->Find("example.com"));
  TRefHolder<TUsers> users(domain->OpenUsers());
  ASSERT_TRUE(users);
  EXPECT_EQ(users->Parent(), domain.get());
  EXPECT_EQ(Names(*users),
            (std::vector<std::string>{"postmaster", "alice", "bob", "carol", "staff", "info"}));
  TRefHolder<TUser> staff(users->Find("staff"));
  EXPECT_EQ(staff->TypeName(), "MailList");
  EXPECT_EQ(staff->MailListOwner(), "postmaster@example.com");
  TRefHolder<TUser> alice(users->Find("alice"));
  EXPECT_EQ(alice->Parent(), domain.get());
  EXPECT_TRUE(alice->Quota().Enabled(TQuota::kMessageCount));
  EXPECT_EQ(alice->Quota().Value(TQuota::kAccountSize), 100000u);
  EXPECT_EQ(alice->SendingRights(), TUser::kDefaultSendingRights);

  TRefHolder<TFolders> folders(alice->OpenFolders());
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->Parent(), alice.get());
  // The listing starts with a folder whose name is empty.
  EXPECT_EQ(Names(*folders), (std::vector<std::string>{"", "INBOX", "Sent", "Trash"}));
  TRefHolder<TFolder> inbox(folders->FindFolder("Inbox"));
  ASSERT_TRUE(inbox);
  // A folder's parent is the user, not the folders set, and likewise a message's parent is the
  // folder.
  EXPECT_EQ(inbox->Parent(), alice.get());

  TRefHolder<TMessages> messages(inbox->OpenMessages());
  ASSERT_TRUE(messages);
  EXPECT_EQ(messages->RecordCount(), 3);
  TRefHolder<TMessage> first(messages->Next(nullptr, false));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Parent(), inbox.get());
  EXPECT_NE(Content(*first).find("To: alice@example.com\r\n"), std::string::npos);
  // Only the high 32 bits of the first message's number are compared with the first trace
  // CreateDemoServer recorded.
  EXPECT_EQ(static_cast<uint64_t>(first->Number()) >> 32,
            static_cast<uint64_t>(summary_.traces.front().number) >> 32);

  TRefHolder<TAcls> acls(inbox->OpenAcls());
  ASSERT_TRUE(acls);
  TRefHolder<TAcl> anyone(acls->Next(nullptr, false));
  ASSERT_TRUE(anyone);
  EXPECT_EQ(anyone->Identifier(), "anyone");
  EXPECT_EQ(anyone->Rights(), 3);
  EXPECT_EQ(anyone->Parent(), inbox.get());
}

TEST_F(HierarchyTest, ChildSetsOfDifferentParentsAreApart) {
  TRefHolder<TUsers> com(Users("example.com"));
  TRefHolder<TUsers> org(Users("example.org"));
  EXPECT_NE(com->UidHash(), org->UidHash());
  TRefHolder<TUser> fresh(org->NewRecord());
  fresh->SetName("only-in-org");
  TRefHolder<TUser> stored(org->Insert(fresh->ChangesBlock()));
  ASSERT_TRUE(stored);
  // Exists finds the name whatever its case.
  EXPECT_TRUE(org->Exists("ONLY-IN-ORG"));
  EXPECT_FALSE(com->Exists("only-in-org"));
  // A name taken in one domain is free in another.
  ASSERT_TRUE(com->Exists("info"));
  fresh.reset(org->NewRecord());
  fresh->SetName("info");
  // "info" is taken in example.com, yet example.org accepts one of its own.
  TRefHolder<TUser> second_info(org->Insert(fresh->ChangesBlock()));
  EXPECT_TRUE(second_info);
  fresh.reset(org->NewRecord());
  fresh->SetName("INFO");
  TRefHolder<TUser> third_info(org->Insert(fresh->ChangesBlock()));
  EXPECT_FALSE(third_info) << "names compare without regard to case";
}

TEST_F(HierarchyTest, FoldersWithChildrenCannotBeDeleted) {
  TRefHolder<TFolders> folders(Folders("example.com", "bob"));
  ASSERT_TRUE(Store(*folders, TBlockBuilder().Str(TFolder::kName, "INBOX/Projects")));
  ASSERT_TRUE(Store(*folders, TBlockBuilder().Str(TFolder::kName, "INBOX/Projects/2024")));
  // A folder with a child makes DeleteFolder throw Error rather than return false.
  try {
    folders->DeleteFolder("inbox/projects");
    ADD_FAILURE() << "a folder with a child was deleted";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "(TFolders.DeleteFolder) Folder has child and cannot be deleted");
  }
  // Child first, then parent, both succeed; the names are given in a different case from the
  // stored ones.
  EXPECT_TRUE(folders->DeleteFolder("inbox/projects/2024"));
  EXPECT_TRUE(folders->DeleteFolder("Inbox/Projects"));
  TRefHolder<TFolder> gone(folders->FindFolder("INBOX/Projects"));
  EXPECT_FALSE(gone);
}

// referrals are domain records stored before the test, each pointing at its target; message is the
// single error hook message expected when OpenUsers fails.
struct DomainReferralCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> referrals;  // domain, target
  const char* message;                                         // nullptr: resolves to example.com
};

TEST_F(HierarchyTest, DomainReferralsResolveOrReportWhy) {
  const DomainReferralCase cases[] = {
      {"alias.test", {{"alias.test", "EXAMPLE.COM"}}, nullptr},
      {"hop1.test", {{"hop1.test", "hop2.test"}, {"hop2.test", "example.com"}}, nullptr},
      {"self.test", {{"self.test", "SELF.test"}}, "Referral loop for domain 'self.test'"},
      {"loop-a.test",
       {{"loop-a.test", "loop-b.test"}, {"loop-b.test", "loop-a.test"}},
       "Referral loop for domain 'loop-a.test'"},
      {"lost.test",
       {{"lost.test", "nowhere.test"}},
       "Referral unresolvable for domain 'lost.test'"},
  };
  TRefHolder<TUsers> target_users(Users("example.com"));
  for (const DomainReferralCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, target] : c.referrals) {
      // Domains stored by an earlier case are kept, so later cases add only what is missing.
      if (TRefHolder<TDomain> present(domains_->Find(name)); present) continue;
      // A raw domain block with fields 1, 3 and 6; IsReferral below confirms the record is taken
      // as a referral.
      ASSERT_TRUE(Store(*domains_, TBlockBuilder().Str(1, name).Int(3, INT_MIN).Str(6, target)));
    }
    TRefHolder<TDomain> start(domains_->Find(c.name));
    ASSERT_TRUE(start->IsReferral());
    // On success the users set is example.com's own: same UidHash and that domain as parent.
    TRefHolder<TUsers> users(start->OpenUsers());
    if (c.message == nullptr) {
      ASSERT_TRUE(users);
      EXPECT_EQ(users->UidHash(), target_users->UidHash());
      EXPECT_EQ(static_cast<TDomain*>(users->Parent())->Name(), "example.com");
      EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
    } else {
      EXPECT_FALSE(users);
      // TakeErrors consumes the message, so TearDown does not count it as unexpected.
      EXPECT_EQ(TakeErrors(), std::vector<std::string>{c.message});
    }
  }
  // Clearing the domains clears the users of every domain first.
  domains_->Clear();
  EXPECT_EQ(domains_->RecordCount(), 0);
  EXPECT_EQ(target_users->RecordCount(), 0);
}

TEST_F(HierarchyTest, UserAndFolderReferralsLeadToTheirTargets) {
  TRefHolder<TUsers> org(Users("example.org"));
  struct UserCase {
    const char* name;
    const char* target;
    const char* message;
  };
  const UserCase cases[] = {
      {"fwd", "alice@example.com", nullptr},
      {"fwd-any", "alice@", nullptr},
      {"fwd-chain", "fwd@example.org", nullptr},
      {"fwd-bad", "alice.example.com", "Referral syntax error for user 'fwd-bad'"},
      {"fwd-ghost", "ghost@example.com", "Referral unresolvable  for user 'fwd-ghost'"},
      {"fwd-loop", "fwd-loop@example.org", "Referral loop for user 'fwd-loop'"},
  };
  // All referring users are stored before any is opened, so "fwd-chain" finds "fwd" and "fwd-loop"
  // finds itself.
  for (const UserCase& c : cases) {
    ASSERT_TRUE(Store(*org, TBlockBuilder()
                                .Str(TUser::kName, c.name)
                                .Int(TUser::kFlags, 1 << TUser::kReferral)
                                .Str(TUser::kFoldersParams, c.target)));
  }
  for (const UserCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRefHolder<TUser> user(org->Find(c.name));
    ASSERT_TRUE(user->IsReferral());
    TRefHolder<TFolders> folders(user->OpenFolders());
    if (c.message == nullptr) {
      ASSERT_TRUE(folders);
      // Each resolving case ends at alice's folders, "alice@" with no domain and the chain through
      // fwd included.
      EXPECT_EQ(static_cast<TUser*>(folders->Parent())->Name(), "alice");
      EXPECT_EQ(Names(*folders), (std::vector<std::string>{"", "INBOX", "Sent", "Trash"}));
      EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
    } else {
      EXPECT_FALSE(folders);
      EXPECT_EQ(TakeErrors(), std::vector<std::string>{c.message});
    }
  }

  // A folder of bob's that refers to alice's inbox shows alice's messages.
  TRefHolder<TFolders> bob_folders(Folders("example.com", "bob"));
  // Target "user/folder" resolves to alice's inbox; "Broken" below gives the user alone and is
  // expected to be a syntax error.
  ASSERT_TRUE(Store(*bob_folders, TBlockBuilder()
                                      .Str(TFolder::kName, "Shared")
                                      .Int(TFolder::kFlags, 1 << TFolder::kReferral)
                                      .Str(TFolder::kMessagesParams, "alice@example.com/inbox")));
  ASSERT_TRUE(Store(*bob_folders, TBlockBuilder()
                                      .Str(TFolder::kName, "Broken")
                                      .Int(TFolder::kFlags, 1 << TFolder::kReferral)
                                      .Str(TFolder::kMessagesParams, "alice@example.com")));
  TRefHolder<TFolder> shared(bob_folders->FindFolder("Shared"));
  TRefHolder<TMessages> messages(shared->OpenMessages());
  ASSERT_TRUE(messages);
  TRefHolder<TMessage> first(messages->Next(nullptr, false));
  ASSERT_TRUE(first);
  EXPECT_NE(Content(*first).find("To: alice@example.com"), std::string::npos);
  TRefHolder<TFolder> broken(bob_folders->FindFolder("Broken"));
  // Opening any child set of the broken referral fails and reports through the error hook.
  TRefHolder<TAcls> acls(broken->OpenAcls());
  EXPECT_FALSE(acls);
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Referral syntax error for folder 'Broken'"});
}

// A domain whose users set lives with the audit driver, checked again after the console is
// reopened.
TEST_F(HierarchyTest, ADomainKeepsItsUsersInTheSecondDriver) {
  TRefHolder<TDomain> fresh(domains_->NewRecord());
  fresh->SetName("far.test");
  fresh->SetUsersDriverGuid(demo::kAuditDriverGuid);
  TRefHolder<TDomain> stored(domains_->Insert(fresh->ChangesBlock()));
  ASSERT_TRUE(stored);
  // Insert is expected to fill kUsersParams with a key from the users' driver; the next test
  // covers a driver that gives none.
  EXPECT_FALSE(stored->GetStr(TDomain::kUsersParams).empty()) << "the users driver's key";
  {
    TRefHolder<TUsers> users(stored->OpenUsers());
    ASSERT_TRUE(users);
    EXPECT_EQ(users->Driver()->DriverGuid(), demo::kAuditDriverGuid);
    EXPECT_EQ(users->RecordCount(), 0);
    TRefHolder<TUser> user(users->NewRecord());
    user->SetName("remote");
    user->SetFullName("Kept elsewhere");
    TRefHolder<TUser> kept(users->Insert(user->ChangesBlock()));
    ASSERT_TRUE(kept);
  }
  // Every holder goes before Reopen, which disconnects the drivers.
  stored.reset();
  fresh.reset();
  domains_.reset();

  Reopen();
  domains_.reset(OpenDomains(drivers_));
  TRefHolder<TUsers> users(Users("far.test"));
  ASSERT_TRUE(users);
  TRefHolder<TUser> remote(users->Find("remote"));
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->FullName(), "Kept elsewhere");
  EXPECT_EQ(remote->Driver()->DriverGuid(), demo::kAuditDriverGuid);
}

// A users' driver that gives no keys: the domain inserted for it is taken out again.
TEST_F(HierarchyTest, ADomainWhoseUsersGetNoKeyIsNotKept) {
  // A driver under its own GUID that shares the audit driver's operations except Initialize,
  // Finalize and GetNewKey.
  const TGuid no_keys_guid{{0x7E, 0x57}};
  TDriverOps ops = drivers_.Find(demo::kAuditDriverGuid)->Operations();
  ops.Initialize = nullptr;
  ops.Finalize = nullptr;
  ops.GetNewKey = nullptr;
  auto holder = std::make_unique<TDrvHolder>("NoKeys", no_keys_guid);
  holder->BindOperations(ops);
  ASSERT_TRUE(drivers_.Add(holder));

  const int count = domains_->RecordCount();
  TRefHolder<TDomain> fresh(domains_->NewRecord());
  fresh->SetName("keyless.test");
  fresh->SetUsersDriverGuid(no_keys_guid);
  TRefHolder<TDomain> stored(domains_->Insert(fresh->ChangesBlock()));
  // The failed Insert leaves no domain behind: neither Find nor RecordCount sees it.
  EXPECT_FALSE(stored);
  TRefHolder<TDomain> found(domains_->Find("keyless.test"));
  EXPECT_FALSE(found);
  EXPECT_EQ(domains_->RecordCount(), count);
  // The name is free again, and the same record goes in with a driver that gives keys.
  fresh->SetUsersDriverGuid(demo::kAuditDriverGuid);
  stored.reset(domains_->Insert(fresh->ChangesBlock()));
  EXPECT_TRUE(stored);
}

TEST_F(HierarchyTest, MessagesAreInsertedWithContentAndDeleted) {
  TRefHolder<TMessages> messages(Inbox("bob"));
  ASSERT_TRUE(messages);
  const std::string file = temp_.Path() + "incoming.eml";
  const std::string text = "From: a@b.example\r\nSubject: file\r\n\r\nfrom the file\r\n";
  WriteFile(file, text);
  TNewMessage fields;
  fields.file_path = file;
  fields.flags = 4096;
  fields.arrival = 1700000000;
  fields.number = NewMessageNumber();
  const std::vector<uint8_t> block = MessageBlock(fields);
  TRefHolder<TMessage> message(messages->Insert(block.data()));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->Number(), fields.number);
  EXPECT_EQ(message->Flags(), 4096);
  EXPECT_EQ(message->Arrival(), 1700000000);
  EXPECT_EQ(Content(*message), text);

  // 3000 'r' bytes make the new content much larger than the first.
  std::string replaced = "Subject: replaced\r\n\r\n" + std::string(3000, 'r') + "\r\n";
  TMemoryStream stream;
  stream.Write(replaced.data(), static_cast<int64_t>(replaced.size()));
  EXPECT_TRUE(message->UploadContent(stream));
  EXPECT_EQ(Content(*message), replaced);
  // Replacing content adds no record: the demo inbox's 3 messages plus this one.
  EXPECT_EQ(messages->RecordCount(), 4);

  // The message key is the number's 8 bytes little-endian; e.g. 0x0102 becomes 02 01 00 00 00 00
  // 00 00.
  uint8_t key[8];
  StoreLe64(key, static_cast<uint64_t>(fields.number));
  const std::string_view number_key(reinterpret_cast<const char*>(key), 8);
  message.reset();
  TRefHolder<TMessage> found(messages->Find(number_key));
  ASSERT_TRUE(found);
  EXPECT_EQ(Content(*found), replaced);
  found.reset();
  EXPECT_TRUE(messages->Delete(number_key));
  EXPECT_EQ(messages->RecordCount(), 3);
}

// A deferred content is uploaded when the set's operation ends, also when the message was
// released before; with no operation open it goes at once. The queue holds no message, so the
// set is held by its owner alone once the messages are gone.
TEST_F(HierarchyTest, DeferredContentIsNeverLost) {
  TRefHolder<TMessages> messages(Inbox("alice"));
  ASSERT_TRUE(messages);
  auto stream_of = [](const std::string& text) {
    auto stream = std::make_unique<TMemoryStream>();
    stream->Write(text.data(), static_cast<int64_t>(text.size()));
    return stream;
  };
  auto contents = [&] {
    std::vector<std::string> all;
    messages->ForEach([&](TMessage& message) {
      all.push_back(Content(message));
      return true;
    });
    return all;
  };

  // No operation open: uploaded at once.
  {
    TRefHolder<TMessage> first(messages->Next(nullptr, false));
    first->DeferContent(*stream_of("at once"));
    EXPECT_EQ(messages->PendingCount(), 0);
    EXPECT_EQ(Content(*first), "at once");
  }
  // 1: the upload kept no reference to the set once the message was released.
  EXPECT_EQ(messages->RefCount(), 1);

  // Inside a read operation, with the message released before the operation ends.
  messages->BeginRead();
  {
    TRefHolder<TMessage> second(messages->Next(messages->Next(nullptr, false), true));
    second->DeferContent(*stream_of("after the read"));
    // Inside a read the content waits in the set's queue until EndRead.
    EXPECT_EQ(messages->PendingCount(), 1);
  }
  EXPECT_EQ(messages->RefCount(), 1);
  messages->EndRead();
  EXPECT_EQ(messages->PendingCount(), 0);
  EXPECT_EQ(contents()[1], "after the read");

  // From the temporary records of a walk, each replaced by a second deferral.
  int n = 0;
  // Each record defers twice; only the second content is expected in the store, and nothing is
  // pending afterwards since no operation is open.
  messages->ForEach([&](TMessage& message) {
    message.DeferContent(*stream_of("first " + std::to_string(n)));
    message.DeferContent(*stream_of("walked " + std::to_string(n++)));
    return true;
  });
  EXPECT_EQ(messages->PendingCount(), 0);
  EXPECT_EQ(contents(), (std::vector<std::string>{"walked 0", "walked 1", "walked 2"}));
  EXPECT_EQ(messages->RefCount(), 1);

  // A read of this set inside a write of another set of the same folder: no lock boundary is
  // crossed when the read ends, and the content goes into the other set's write.
  TRefHolder<TMessages> other(Inbox("alice"));
  // Both sets were opened on alice's inbox and share its UidHash.
  ASSERT_EQ(other->UidHash(), messages->UidHash());
  other->BeginWrite();
  messages->BeginRead();
  {
    TRefHolder<TMessage> first(messages->Next(nullptr, false));
    first->DeferContent(*stream_of("nested"));
  }
  messages->EndRead();
  EXPECT_EQ(messages->PendingCount(), 0);
  other->EndWrite();
  EXPECT_EQ(contents()[0], "nested");

  // Released with a read still open: the set reports it, closes it and uploads on its way out.
  TRefHolder<TMessages> last(Inbox("alice"));
  last->BeginRead();
  {
    // Walked with raw pointers, each passed back to Next; only the third record is held.
    TMessage* walked = last->Next(nullptr, false);
    walked = last->Next(walked, true);
    TRefHolder<TMessage> third(last->Next(walked, true));
    third->DeferContent(*stream_of("on release"));
  }
  last.reset();
  // Taken here, so TearDown does not fail on it.
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Unclosed read operations (1)"});
  EXPECT_EQ(contents()[2], "on release");
}

// Every set and record released, Disconnect leaves the registry empty; the sanitizer's leak
// check at exit sees any record or set that stayed behind.
TEST_F(HierarchyTest, DisconnectReleasesEverything) {
  {
    TRefHolder<TMessages> messages(Inbox("alice"));
    TRefHolder<TMessage> message(messages->Next(nullptr, false));
    TRefHolder<TUsers> users(Users("example.net"));
    TRefHolder<TUser> user(users->Next(nullptr, false));
    TRefHolder<TOptions> options(OpenOptions(drivers_));
    // Options and audits are opened too, so Disconnect must free sets of other types.
    EXPECT_EQ(options->ReadString("Common", "LogLevel", ""), "1");
    TRefHolder<TMsgAudits> audits(OpenMsgAudits(drivers_));
    EXPECT_EQ(audits->RecordCount(), summary_.audits);
  }
  // domains_ is the last holder released before Disconnect.
  domains_.reset();
  drivers_.Disconnect();
  EXPECT_EQ(drivers_.Count(), 0);
  // No data set type from 1 to kDataSetTypeCount keeps a driver after Disconnect.
  for (int32_t type = 1; type <= kDataSetTypeCount; ++type)
    EXPECT_EQ(drivers_.DriverFor(type), nullptr);
  // With no drivers left, OpenDomains gives nullptr.
  TRefHolder<TDomains> none(OpenDomains(drivers_));
  EXPECT_FALSE(none);
}

}  // namespace
}  // namespace quillon::testing
