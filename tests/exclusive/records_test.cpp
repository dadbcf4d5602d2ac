// Every record class of the server's data, read, inserted, updated and deleted through its set,
// and found again by a console started anew on the same folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "foundation/counted_value.h"
#include "foundation/little_endian.h"
#include "foundation/password_encoding.h"
#include "foundation/stream.h"
#include "foundation/tld_block.h"
#include "model/acl.h"
#include "model/domain.h"
#include "model/folder.h"
#include "model/msg_audit.h"
#include "model/user.h"
#include "tests/exclusive/exclusive_session.h"
#include "testsupport/temp_folder.h"

namespace quillon::testing {
namespace {

using SetOpener = std::function<TCustomSet*(TDrivers&)>;

// A set of a record below a domain, user or folder; the set keeps its ancestors alive.
TUsers* UsersOf(TDrivers& drivers, std::string_view domain_name) {
  // If the domain set fails to open, domains is null and the chain below yields null instead of
  // dereferencing it. The holders release the domain set and the domain on return; the returned
  // users set is not wrapped here, so callers wrap it in TRefHolder themselves.
  TRefHolder<TDomains> domains(OpenDomains(drivers));
  TRefHolder<TDomain> domain(domains ? domains->Find(domain_name) : nullptr);
  // An unknown domain name gives null, not an empty set, which the callers' ASSERT_TRUE then
  // reports.
  return domain ? domain->OpenUsers() : nullptr;
}

// The same chain one level deeper (domain, then user, then that user's folders); any failing step
// yields null.
TFolders* FoldersOf(TDrivers& drivers, std::string_view domain_name, std::string_view user_name) {
  TRefHolder<TUsers> users(UsersOf(drivers, domain_name));
  TRefHolder<TUser> user(users ? users->Find(user_name) : nullptr);
  return user ? user->OpenFolders() : nullptr;
}

// The domain is fixed to example.com, and the path goes to FindFolder as given, e.g. "INBOX" for
// the access-list case.
TFolder* FolderOf(TDrivers& drivers, std::string_view user_name, std::string_view path) {
  TRefHolder<TFolders> folders(FoldersOf(drivers, "example.com", user_name));
  return folders ? folders->FindFolder(path) : nullptr;
}

// One record class: where its set comes from, a record the demo folder holds, and a new record.
// `text` and `set_text` reach one field through the class's typed accessors.
struct CrudCase {
  // Used in SCOPED_TRACE, so a failure names the record class it came from.
  const char* name;
  // Returns a set the test wraps in TRefHolder; a null result fails the case's ASSERT_TRUE.
  SetOpener open;
  // Key bytes handed to FindRecord through data(), built by NameKey or NumberKey.
  std::vector<uint8_t> existing_key;
  std::string existing_text;
  // The pair must round-trip: set_text writes "1" on the new record and "2" on the edit, and text
  // must read "2" back after Reopen. Numeric fields therefore go through std::to_string and
  // std::stoi.
  std::function<std::string(TCustomRecord&)> text;
  std::function<void(TCustomRecord&, const std::string&)> set_text;
  // Must match the key that fill gives the record, or the FindRecord and DeleteRecordByKey calls
  // after the insert miss it. For domains, NameKey("added.test") matches SetName("added.test").
  std::vector<uint8_t> new_key;
  std::function<void(TCustomRecord&)> fill;
};

template <typename R>
R& As(TCustomRecord& record) {
  // The pointer form of dynamic_cast returns null on a mismatch, so a wrong class throws
  // runtime_error instead of being used as the wrong type.
  R* typed = dynamic_cast<R*>(&record);
  if (typed == nullptr) throw std::runtime_error("record of the wrong class");
  return *typed;
}

template <typename R>
std::function<void(TCustomRecord&)> Fill(std::function<void(R&)> fill) {
  // The typed filler is captured by value, so the returned function stays valid after the argument
  // is gone.
  return [fill](TCustomRecord& record) { fill(As<R>(record)); };
}

// The comment-like field of a pattern list entry; the same for all six lists.
CrudCase PatternCase(const char* name, SetOpener open, const std::string& existing_pattern,
                     const std::string& existing_comment, const std::string& new_pattern) {
  // Pattern lists are keyed by the pattern text: the existing record by existing_pattern, the new
  // one by new_pattern, which fill also stores.
  return {name,
          std::move(open),
          NameKey(existing_pattern),
          existing_comment,
          [](TCustomRecord& r) { return As<TPattern>(r).Comment(); },
          [](TCustomRecord& r, const std::string& v) { As<TPattern>(r).SetComment(v); },
          NameKey(new_pattern),
          Fill<TPattern>([new_pattern](TPattern& p) {
            p.SetPattern(new_pattern);
            // 1u shifted by the bit index is a mask with only that bit set, cast to the int32_t
            // that SetFlags takes.
            p.SetFlags(static_cast<int32_t>(1u << kPatternWildcardsBit));
          })};
}

CrudCase RuleCase(const char* name, SetOpener open, const std::string& existing_comment,
                  const std::string& pattern) {
  // Rules are keyed by number: the demo rule is number 1, and the new rule is number 40, matching
  // SetNumber(40) in fill.
  return {name,
          std::move(open),
          NumberKey(1),
          existing_comment,
          [](TCustomRecord& r) { return As<TRule>(r).Comment(); },
          [](TCustomRecord& r, const std::string& v) { As<TRule>(r).SetComment(v); },
          NumberKey(40),
          Fill<TRule>([pattern](TRule& rule) {
            rule.SetNumber(40);
            rule.SetPattern(pattern);
            // The two weight indices get different values, so the field comparison after the
            // insert can tell them apart.
            rule.SetWeightIndex(TRule::kLocalDelivery, 5);
            rule.SetWeightIndex(TRule::kRelayDelivery, 2);
            rule.SetErrorText("550 Refused");
          })};
}

std::vector<CrudCase> CrudCases() {
  // Each entry's existing key, text and record class must agree with the demo folder, or the
  // FindRecord or text check of that case fails.
  return {
      {"domains", [](TDrivers& d) -> TCustomSet* { return OpenDomains(d); }, NameKey("EXAMPLE.COM"),
       "Main domain", [](TCustomRecord& r) { return As<TDomain>(r).Description(); },
       [](TCustomRecord& r, const std::string& v) { As<TDomain>(r).SetDescription(v); },
       NameKey("added.test"), Fill<TDomain>([](TDomain& domain) {
         domain.SetName("added.test");
         // Protocol index 2 is enabled with port 2525; both values land in the changes block that
         // ExpectStoredFields checks.
         domain.SetProtocolEnabled(2, true);
         domain.SetProtocolPort(2, 2525);
       })},
      {"groups", [](TDrivers& d) -> TCustomSet* { return OpenGroups(d); }, NameKey("staff"),
       "Broadcasts", [](TCustomRecord& r) { return As<TGroup>(r).Comment(); },
       [](TCustomRecord& r, const std::string& v) { As<TGroup>(r).SetComment(v); },
       NameKey("Auditors"), Fill<TGroup>([](TGroup& group) {
         group.SetName("Auditors");
         group.SetRight(TGroup::kTrainAntiSpam, true);
       })},
      {"users", [](TDrivers& d) -> TCustomSet* { return UsersOf(d, "example.com"); },
       NameKey("Alice"), "Alice Archer", [](TCustomRecord& r) { return As<TUser>(r).FullName(); },
       [](TCustomRecord& r, const std::string& v) { As<TUser>(r).SetFullName(v); }, NameKey("zoe"),
       Fill<TUser>([](TUser& user) {
         // The new user's key is "zoe", and the existing one is looked up as "Alice" although
         // other tests find it as "alice".
         user.SetName("zoe");
         user.SetPassword("zoe's secret");
         user.SetType(TUser::kOrdinary);
         // Group numbers are listed out of order, {2, 1}; the stored bytes must equal the filled
         // ones exactly.
         user.SetGroupList({2, 1});
       })},
      {"folders", [](TDrivers& d) -> TCustomSet* { return FoldersOf(d, "example.com", "alice"); },
       NameKey("Sent"), "0",
       [](TCustomRecord& r) { return std::to_string(As<TFolder>(r).Flags()); },
       [](TCustomRecord& r, const std::string& v) { As<TFolder>(r).SetFlags(std::stoi(v)); },
       NameKey("INBOX/Projects"), Fill<TFolder>([](TFolder& folder) {
         // The name's "inbox" differs in case from new_key's "INBOX/Projects"; the case expects
         // the lookup by new_key to find the record anyway.
         folder.SetName("inbox/Projects");
         folder.SetGroupAccess({{2, 7}});
       })},
      {"access lists",
       [](TDrivers& d) -> TCustomSet* {
         // Access lists belong to alice's INBOX folder in example.com; the folder holder is
         // released once OpenAcls has returned.
         TRefHolder<TFolder> inbox(FolderOf(d, "alice", "INBOX"));
         return inbox ? inbox->OpenAcls() : nullptr;
       },
       NameKey("anyone"), "3",
       [](TCustomRecord& r) { return std::to_string(As<TAcl>(r).Rights()); },
       [](TCustomRecord& r, const std::string& v) { As<TAcl>(r).SetRights(std::stoi(v)); },
       NameKey("bob@example.com"),
       Fill<TAcl>([](TAcl& acl) { acl.SetIdentifier("bob@example.com"); })},
      RuleCase(
          "IP and host rules", [](TDrivers& d) -> TCustomSet* { return OpenIpHostRules(d); },
          "This machine", "10.1.*"),
      RuleCase(
          "address rules", [](TDrivers& d) -> TCustomSet* { return OpenAddressRules(d); },
          "Known spammer", "*@junk.example"),
      PatternCase(
          "IP black list", [](TDrivers& d) -> TCustomSet* { return OpenIpBlackList(d); },
          "203.0.113.*", "Documentation range", "192.0.2.*"),
      PatternCase(
          "host black list", [](TDrivers& d) -> TCustomSet* { return OpenHostBlackList(d); },
          "*.spam.example", "Spam host", "*.junk.example"),
      PatternCase(
          "address black list", [](TDrivers& d) -> TCustomSet* { return OpenAddrBlackList(d); },
          "bulk@*.example", "Bulk sender", "*@junk.example"),
      PatternCase(
          "IP white list", [](TDrivers& d) -> TCustomSet* { return OpenIpWhiteList(d); },
          "198.51.100.7", "Partner relay", "198.51.100.8"),
      PatternCase(
          "host white list", [](TDrivers& d) -> TCustomSet* { return OpenHostWhiteList(d); },
          "mx.partner.example", "Partner", "mx2.partner.example"),
      PatternCase(
          "address white list", [](TDrivers& d) -> TCustomSet* { return OpenAddrWhiteList(d); },
          "*@partner.example", "Partner staff", "*@friend.example"),
      {"schedules", [](TDrivers& d) -> TCustomSet* { return OpenSchedules(d); }, NumberKey(2),
       "Nightly", [](TCustomRecord& r) { return As<TSchedule>(r).Name(); },
       [](TCustomRecord& r, const std::string& v) { As<TSchedule>(r).SetName(v); }, NumberKey(7),
       Fill<TSchedule>([](TSchedule& schedule) {
         schedule.SetNumber(7);
         schedule.SetMode(TSchedule::kEveryInterval);
         schedule.SetDayEnabled(1, true);
         schedule.SetBetweenOnly(true);
         // 8 * 3600 = 28800 and 18 * 3600 = 64800, so the start lies before the end.
         schedule.SetBetweenStart(8 * 3600);
         schedule.SetBetweenEnd(18 * 3600);
         schedule.SetInterval(600);
       })},
      {"ETRN/ATRN jobs", [](TDrivers& d) -> TCustomSet* { return OpenEtrnAtrns(d); }, NumberKey(2),
       "odmr.provider.example", [](TCustomRecord& r) { return As<TEtrnAtrn>(r).Host(); },
       [](TCustomRecord& r, const std::string& v) { As<TEtrnAtrn>(r).SetHost(v); }, NumberKey(9),
       Fill<TEtrnAtrn>([](TEtrnAtrn& job) {
         // Number 9 matches NumberKey(9), the key used to find, update and delete this job.
         job.SetNumber(9);
         job.SetAtrn(true);
         job.SetAuthenticates(true);
         job.SetUserName("relay-user");
         job.SetPassword("relay pass");
         // The job refers to schedules 1 and 2 by number.
         job.SetSchedules({1, 2});
       })},
      {"remote POP jobs", [](TDrivers& d) -> TCustomSet* { return OpenRemotePops(d); },
       NumberKey(1), "Collect for alice", [](TCustomRecord& r) { return As<TRemotePop>(r).Name(); },
       [](TCustomRecord& r, const std::string& v) { As<TRemotePop>(r).SetName(v); }, NumberKey(5),
       Fill<TRemotePop>([](TRemotePop& job) {
         // Number 5 matches NumberKey(5).
         job.SetNumber(5);
         job.SetServer("pop.example.net");
         job.SetPort(995);
         job.SetConnection(TRemotePop::kSecureDedicatedPort);
         job.SetUserName("collector");
         job.SetPassword("pop pass");
       })},
      {"global administrators", [](TDrivers& d) -> TCustomSet* { return OpenGlobalAdmins(d); },
       NameKey("ADMIN"), "admin", [](TCustomRecord& r) { return As<TGlobalAdmin>(r).Password(); },
       [](TCustomRecord& r, const std::string& v) { As<TGlobalAdmin>(r).SetPassword(v); },
       NameKey("operator"),
       Fill<TGlobalAdmin>([](TGlobalAdmin& admin) { admin.SetName("operator"); })},
  };
}

// Adds nothing; the tests use the session's drivers_, Reopen, summary_ and server_folder_.
class RecordsTest : public ExclusiveSession {};

// The fields the new record was filled with, as the store gives them back.
void ExpectStoredFields(TCustomRecord& filled, TCustomRecord& stored) {
  // The changes block starts with a 4-byte little-endian length, followed by tagged items.
  const uint8_t* block = filled.ChangesBlock();
  TltldItemReader reader(block + 4, LoadLe32(block));
  TltldItem item;
  // Only the tags the filled record carries are compared, so fields the store adds on its own are
  // not checked.
  while (reader.Next(item)) {
    const std::vector<uint8_t> want(item.value, item.value + item.length);
    EXPECT_EQ(stored.GetBytes(item.tag), want) << "tag " << item.tag;
  }
}

TEST_F(RecordsTest, EveryRecordClassIsReadWrittenAndKept) {
  for (const CrudCase& c : CrudCases()) {
    SCOPED_TRACE(c.name);
    int count = 0;
    {
      TRefHolder<TCustomSet> set(c.open(drivers_));
      ASSERT_TRUE(set);
      count = set->RecordCount();
      int walked = 0;
      // The callback returns ++walked > 0, which is true on every call, so the walk never stops
      // early and visits every record.
      EXPECT_TRUE(set->ForEachRecord([&](TCustomRecord&) { return ++walked > 0; }));
      EXPECT_EQ(walked, count);

      TRefHolder<TCustomRecord> existing(set->FindRecord(c.existing_key.data()));
      ASSERT_TRUE(existing);
      EXPECT_EQ(c.text(*existing), c.existing_text);

      TRefHolder<TCustomRecord> fresh(set->NewRecordObject());
      c.fill(*fresh);
      // set_text runs after fill so the text field holds "1" whatever fill left in it.
      c.set_text(*fresh, "1");
      TRefHolder<TCustomRecord> stored(set->InsertRecordBlock(fresh->ChangesBlock()));
      ASSERT_TRUE(stored);
      // Compares the filled fields with the record the insert returns, before any reopen.
      ExpectStoredFields(*fresh, *stored);
      EXPECT_EQ(set->RecordCount(), count + 1);
      // The same key again is refused, and the first record stays as it was.
      TRefHolder<TCustomRecord> twice(set->InsertRecordBlock(fresh->ChangesBlock()));
      EXPECT_FALSE(twice);
      EXPECT_EQ(set->RecordCount(), count + 1);

      TRefHolder<TCustomRecord> edited(set->FindRecord(c.new_key.data()));
      ASSERT_TRUE(edited);
      // The edit goes to the stored record found by its key, and the update names that same key.
      c.set_text(*edited, "2");
      EXPECT_TRUE(set->UpdateRecordBlock(edited->ChangesBlock(), c.new_key.data()));
    }
    // The closing braces released every set and record holder first, so none of them is held
    // across Reopen.
    Reopen();
    {
      TRefHolder<TCustomSet> set(c.open(drivers_));
      ASSERT_TRUE(set);
      TRefHolder<TCustomRecord> found(set->FindRecord(c.new_key.data()));
      ASSERT_TRUE(found);
      EXPECT_EQ(c.text(*found), "2");
      // Released before the delete, so no holder refers to the record being removed.
      found.reset();
      EXPECT_TRUE(set->DeleteRecordByKey(c.new_key.data()));
      // A second delete of the same key reports false.
      EXPECT_FALSE(set->DeleteRecordByKey(c.new_key.data()));
      TRefHolder<TCustomRecord> gone(set->FindRecord(c.new_key.data()));
      EXPECT_FALSE(gone);
      // After the delete the count is back to what the demo folder held before the insert.
      EXPECT_EQ(set->RecordCount(), count);
    }
  }
  // The refused second inserts were logged by the driver that refused them.
  EXPECT_FALSE(DriverLog().empty());
}

// Passwords of users, jobs and administrators are stored encoded and read back in clear, also
// those the demo folder was created with.
TEST_F(RecordsTest, PasswordsAreStoredEncodedAndReadBackInClear) {
  TRefHolder<TUsers> users(UsersOf(drivers_, "example.com"));
  TRefHolder<TUser> alice(users->Find("alice"));
  // These records were created with the demo folder, so reading them back in clear checks the
  // encoding written at setup as well.
  EXPECT_EQ(alice->Password(), demo::kDemoUserPassword);
  TRefHolder<TEtrnAtrns> etrn(OpenEtrnAtrns(drivers_));
  TRefHolder<TEtrnAtrn> job(etrn->Find(2));
  EXPECT_EQ(job->Password(), demo::kDemoUserPassword);
  TRefHolder<TRemotePops> pops(OpenRemotePops(drivers_));
  TRefHolder<TRemotePop> pop(pops->Find(1));
  EXPECT_EQ(pop->Password(), demo::kDemoUserPassword);
  TRefHolder<TGlobalAdmins> admins(OpenGlobalAdmins(drivers_));
  // Looked up as "Admin", while the case table uses "ADMIN" for the same record.
  TRefHolder<TGlobalAdmin> admin(admins->Find("Admin"));
  EXPECT_EQ(admin->Password(), "admin");

  TRefHolder<TEtrnAtrn> fresh(etrn->NewRecord());
  fresh->SetNumber(3);
  fresh->SetHost("relay.example");
  fresh->SetPassword("N3w pass");
  // SetPassword already puts the encoded form into the raw field, so GetStr differs from the clear
  // text before any insert.
  EXPECT_NE(fresh->GetStr(TEtrnAtrn::kPassword), "N3w pass");
  TRefHolder<TEtrnAtrn> stored(etrn->Insert(fresh->ChangesBlock()));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Password(), "N3w pass");
  // The raw stored value is exactly EncryptPassword's output, while Password() decodes it.
  EXPECT_EQ(stored->GetStr(TEtrnAtrn::kPassword), EncryptPassword("N3w pass"));

  TRefHolder<TGlobalAdmin> root(admins->NewRecord());
  root->SetName("root");
  root->SetPassword("r00t pass");
  TRefHolder<TGlobalAdmin> stored_root(admins->Insert(root->ChangesBlock()));
  ASSERT_TRUE(stored_root);
  // The administrators' file carries the encoded form only.
  const std::string file = ReadFile(server_folder_ + "/GlobalAdmins");
  // Each administrator takes one line of name, a space, the encoded password and CRLF.
  EXPECT_NE(file.find("root " + EncryptPassword("r00t pass") + "\r\n"), std::string::npos) << file;
  EXPECT_EQ(file.find("r00t pass"), std::string::npos);
}

// The large fields: a user's Sieve script and the collected-identifier store of a remote POP
// job, written whole or from a stream in pieces.
TEST_F(RecordsTest, LargeFieldsAreWrittenAndReadWhole) {
  TRefHolder<TUsers> users(UsersOf(drivers_, "example.com"));
  TRefHolder<TUser> alice(users->Find("alice"));
  EXPECT_NE(alice->SieveSource().find("fileinto \"Reports\""), std::string::npos);
  const std::string script = "require \"reject\";\r\nreject \"away\";\r\n";
  // Both the script source and a 5000-byte compiled form are written in one call.
  EXPECT_TRUE(alice->WriteSieve(script, std::string(5000, 'b')));
  // False before WriteLargeField19 and true after Reopen, so the write is shown to persist.
  EXPECT_FALSE(alice->HasLargeField());
  EXPECT_TRUE(alice->WriteLargeField19("x"));

  TRefHolder<TRemotePops> pops(OpenRemotePops(drivers_));
  TRefHolder<TRemotePop> pop(pops->Find(1));
  EXPECT_EQ(pop->ReadLargeField(TRemotePop::kCollectedIds),
            "<1.demo@provider.example>\r\n<2.demo@provider.example>\r\n");
  std::string ids;
  // Lines are 27, 28 or 29 characters for one-, two- and three-digit numbers: 10 * 27 + 90 * 28 +
  // 200 * 29 = 8590 bytes, well over the 3000 asserted below.
  for (int i = 0; i < 300; ++i) ids += "<" + std::to_string(i) + ".more@provider.example>\r\n";
  TMemoryStream stream;
  stream.Write(ids.data(), static_cast<int64_t>(ids.size()));
  ASSERT_GT(ids.size(), 3000u) << "several pieces";
  EXPECT_TRUE(pop->LoadCollectedIds(stream));
  // Every holder is released before Reopen, each record before the set it came from.
  pop.reset();
  alice.reset();
  users.reset();
  pops.reset();

  Reopen();
  users.reset(UsersOf(drivers_, "example.com"));
  alice.reset(users->Find("alice"));
  EXPECT_EQ(alice->SieveSource(), script);
  EXPECT_EQ(alice->SieveCompiled(), std::string(5000, 'b'));
  EXPECT_TRUE(alice->HasLargeField());
  pops.reset(OpenRemotePops(drivers_));
  pop.reset(pops->Find(1));
  // The field equals the new ids alone, so the load replaced the two demo identifiers instead of
  // appending to them.
  EXPECT_EQ(pop->ReadLargeField(TRemotePop::kCollectedIds), ids);
}

// The audit trail lives in the second driver and is reached by search only.
TEST_F(RecordsTest, AuditEntriesAreFoundBySenderRecipientAndNumber) {
  TRefHolder<TMsgAudits> audits(OpenMsgAudits(drivers_));
  ASSERT_TRUE(audits);
  EXPECT_EQ(audits->Driver()->DriverGuid(), demo::kAuditDriverGuid);
  // The audit set is expected to hold exactly one entry per trace the demo folder was created
  // with.
  EXPECT_EQ(audits->RecordCount(), static_cast<int>(summary_.traces.size()));
  // at(7) throws if the demo data holds fewer than eight traces.
  const demo::MessageTrace& traced = summary_.traces.at(7);
  // Expected counts come from the demo traces themselves, not from fixed numbers.
  auto traces_where = [&](auto predicate) {
    return static_cast<int>(
        std::count_if(summary_.traces.begin(), summary_.traces.end(), predicate));
  };

  struct SearchCase {
    const char* name;
    std::vector<uint8_t> item;
    bool match;
    int expected;
  };
  // With match false, the upper-case sender is expected to find the lower-case entries; with match
  // true it finds none.
  const SearchCase cases[] = {
      {"sender", AuditSenderItem(traced.sender), false,
       traces_where([&](const demo::MessageTrace& t) { return t.sender == traced.sender; })},
      {"sender in another case", AuditSenderItem("SENDER3@Partner.Example"), false,
       traces_where(
           [](const demo::MessageTrace& t) { return t.sender == "sender3@partner.example"; })},
      {"sender in another case, exact match", AuditSenderItem("SENDER3@Partner.Example"), true, 0},
      {"recipient", AuditRecipientItem(traced.recipient), false,
       traces_where([&](const demo::MessageTrace& t) { return t.recipient == traced.recipient; })},
      {"message number", AuditNumberItem(traced.number), true, 1},
      {"unknown number", AuditNumberItem(traced.number + 1000), true, 0},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    int found = 0;
    // The first call passes nullptr and false to start the search; each later call continues from
    // the previous hit with true.
    for (TMsgAudit* audit = audits->FindNextByValue(nullptr, c.item.data(), c.match, false);
         audit != nullptr; audit = audits->FindNextByValue(audit, c.item.data(), c.match, true)) {
      ++found;
    }
    EXPECT_EQ(found, c.expected);
  }

  const std::vector<uint8_t> number = AuditNumberItem(traced.number);
  // Exact number matching gives one entry, and this time it is held, so its fields can be read.
  TRefHolder<TMsgAudit> entry(audits->FindNextByValue(nullptr, number.data(), true, false));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->MessageNumber(), traced.number);
  EXPECT_EQ(entry->Size(), traced.size);
  EXPECT_EQ(entry->Sender(), traced.sender);
  EXPECT_EQ(entry->Recipient(), traced.recipient);
  EXPECT_EQ(entry->Received(), traced.received);
  // Delivery is expected two units after receipt, and the entry is not deleted, so Deleted is 0.
  EXPECT_EQ(entry->Delivered(), traced.received + 2);
  EXPECT_EQ(entry->Deleted(), 0);
}

}  // namespace
}  // namespace quillon::testing
