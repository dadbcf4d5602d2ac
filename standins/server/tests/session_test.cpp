// The control session on the stores of a demo folder: the logon, the refusals before it, the
// driver list and assignment, listings and record operations compared with what exclusive mode
// reads, the session's own handle numbers, the option mirror and the job commands.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "drivers/driver_guid.h"
#include "drivers/driver_hooks.h"
#include "drivers/global_admins_mutex.h"
#include "drivers/remote_codes.h"
#include "drivers/remote_option_blocks.h"
#include "foundation/password_encoding.h"
#include "platform/ini_file.h"
#include "platform/named_mutex.h"
#include "standins/demo_server/server_files.h"
#include "standins/server/tests/damaged_store.h"
#include "standins/server/tests/session_fixture.h"

namespace quillon::server::testing {
namespace {

// Each case runs a fresh session through both logon steps: the first code answers the method, name
// and client challenge, and the second answers the proof. A second code of 0 is taken as success,
// so only those cases should leave the session logged on and have the server's own proof match
// what the client computes.
TEST_F(SessionTest, LogonAcceptsOnlyTheRightProof) {
  struct Case {
    const char* name;
    std::string user;
    std::string password;
    int32_t first;
    int32_t second;
  };
  const Case cases[] = {
      {"right password", kAdminName, kAdminPassword, kRemoteContinue, kRemoteOk},
      {"name in another case", "ADMIN", kAdminPassword, kRemoteContinue, kRemoteOk},
      {"wrong password", kAdminName, "tulip", kRemoteContinue, kRemoteFailed},
      // Unknown names are challenged all the same and fail at the proof.
      {"unknown user", "nobody", kAdminPassword, kRemoteContinue, kRemoteFailed},
      {"empty user", "", "", kRemoteContinue, kRemoteFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = NewSession();
    // LogOn fills first, second and server_proven from the two replies; a step that is not reached
    // leaves its field at the helper's default.
    const LogonResult result = LogOn(*session, c.user, c.password);
    EXPECT_EQ(result.first, c.first);
    EXPECT_EQ(result.second, c.second);
    EXPECT_EQ(session->LoggedOn(), c.second == 0);
    EXPECT_EQ(result.server_proven, c.second == 0);
  }
  // Checked once after every case, so neither the right password nor a failed attempt may have put
  // the password text into the log.
  EXPECT_FALSE(log_.Contains(kAdminPassword));
}

// Each malformed step must be refused without logging on; the session object is reused, so a
// refusal must not block the valid logon at the end.
TEST_F(SessionTest, LogonRefusesMalformedSteps) {
  auto session = NewSession();
  // Another method.
  EXPECT_EQ(
      CallOne(*session, kReqLogon, Params().Str("CRAM-MD5").Str(kAdminName).Str("<1.2>").Bytes())
          .code,
      kRemoteFailed);
  // Too few parameters.
  EXPECT_EQ(CallOne(*session, kReqLogon, Params().Str("MUTUAL-CRAM-MD5").Bytes()).code,
            kRemoteFailed);

  // A proof sent under another id than the challenge is no second step.
  const std::vector<TReplyPacket> challenge =
      Call(*session, kReqLogon,
           Params().Str("MUTUAL-CRAM-MD5").Str(kAdminName).Str("<1.2>").Bytes(), 7u);
  // The first step must still be answered with a continue, so any refusal below comes from the
  // mismatched id and not from the challenge.
  ASSERT_EQ(challenge.size(), 1u);
  ASSERT_EQ(challenge[0].code, kRemoteContinue);
  // The server challenge is the only string in the continue payload and goes into the client
  // proof.
  const std::string s = ReplyReader(challenge[0].payload).Str();
  // The proof is correct for the password and both challenges, but it goes out under id 8 while
  // the challenge went out under id 7, so the server must treat it as a new first step and refuse
  // it.
  EXPECT_EQ(Call(*session, kReqLogon, Params().Str(ClientProof(kAdminPassword, "<1.2>", s)).Bytes(),
                 8u)[0]
                .code,
            kRemoteFailed);
  // The refused proof must leave the session logged off, not half logged on.
  EXPECT_FALSE(session->LoggedOn());

  // Logged on, a second logon is refused.
  LogOnAsAdmin(*session);
  // An already logged-on session refuses at the first step, so the first code is the one that
  // shows the refusal.
  EXPECT_EQ(LogOn(*session, kAdminName, kAdminPassword).first, kRemoteFailed);
}

// Each attempt sends both steps under its own id, 101 to 103, and the proof "00" can never match.
// The keep flag reports whether the session stays open: it is true after attempts 1 and 2 and
// false after attempt 3.
TEST_F(SessionTest, RepeatedFailedLogonsEndTheSession) {
  auto session = NewSession();
  for (int attempt = 1; attempt <= 3; ++attempt) {
    const std::string c = "<1.1>";
    const uint32_t id = 100 + static_cast<uint32_t>(attempt);
    const auto first = Call(*session, kReqLogon,
                            Params().Str("MUTUAL-CRAM-MD5").Str(kAdminName).Str(c).Bytes(), id);
    ASSERT_EQ(first.size(), 1u);
    bool keep = true;
    // Passing &keep lets the test read the session's decision to continue alongside the reply.
    const auto second = Call(*session, kReqLogon, Params().Str("00").Bytes(), id, &keep);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].code, kRemoteFailed);
    EXPECT_EQ(keep, attempt < 3) << "attempt " << attempt;
  }
}

// Every code here gets a driver id and a set type, so a refusal cannot come from missing
// parameters; the reason must be the missing logon. The handle count of 0 shows that none of the
// refused requests opened a set.
TEST_F(SessionTest, EverythingButTheLogonIsRefusedBeforeIt) {
  auto session = NewSession();
  for (int32_t code : {kReqKeepAlive, kReqDriverList, kReqDriverAssignment, kReqGetRecordCount,
                       kReqGetDataSetHandle, kReqNextRecords, kReqRefreshOptions,
                       kReqRunAllRemotePops, kReqRunEtrnAtrns}) {
    SCOPED_TRACE(code);
    const TReplyPacket reply =
        CallOne(*session, code, Params().Int(DriverIdFor(kDomains)).Int(kDomains).Bytes());
    EXPECT_EQ(reply.code, kRemoteFailed);
    EXPECT_EQ(ReplyReader(reply.payload).Str(), "Not logged on");
  }
  EXPECT_EQ(session->OpenHandles(), 0u);
}

TEST_F(SessionTest, KeepAliveIsAnsweredUnderIdZero) {
  auto session = NewSession();
  LogOnAsAdmin(*session);
  // The keep-alive request is sent under id 0, and the reply must come back under that same id.
  const std::vector<TReplyPacket> replies = Call(*session, kReqKeepAlive, {}, 0u);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].id, 0u);
  EXPECT_EQ(replies[0].code, kRemoteOk);
}

// The driver list has one element packet per driver and then a closing OK packet. Driver i is
// numbered i + 1 on the wire, so the driver at index 0 is sent as 1, followed by its GUID blob and
// then its name.
TEST_F(SessionTest, DriverListAndAssignmentNameEveryDriver) {
  auto session = NewSession();
  LogOnAsAdmin(*session);

  const std::vector<TReplyPacket> list = Call(*session, kReqDriverList);
  // Comparing the count with the loaded drivers plus one catches both a missing element and a
  // missing closing packet.
  ASSERT_EQ(list.size(), static_cast<size_t>(drivers_.Count()) + 1);
  EXPECT_EQ(list.back().code, kRemoteOk);
  for (int i = 0; i < drivers_.Count(); ++i) {
    ReplyReader reader(list[static_cast<size_t>(i)].payload);
    EXPECT_EQ(list[static_cast<size_t>(i)].code, kRemoteElement);
    EXPECT_EQ(reader.Int(), i + 1);
    const auto guid = reader.Blob();
    ASSERT_TRUE(guid.has_value());
    EXPECT_TRUE(
        std::equal(guid->begin(), guid->end(), drivers_.Item(i)->DriverGuid().bytes.begin()));
    EXPECT_EQ(reader.Str(), drivers_.Item(i)->DriverName());
    // Ok() after the three reads means the payload held every field and none was cut short.
    EXPECT_TRUE(reader.Ok());
  }

  // The assignment answers set types 1 to 32, one packet each in type order, followed by the
  // closing OK, which makes 33 packets. Type t is at index t - 1.
  const std::vector<TReplyPacket> assignment = Call(*session, kReqDriverAssignment);
  ASSERT_EQ(assignment.size(), 33u);
  EXPECT_EQ(assignment.back().code, kRemoteOk);
  for (int32_t type = 1; type <= 32; ++type) {
    ReplyReader reader(assignment[static_cast<size_t>(type - 1)].payload);
    EXPECT_EQ(reader.Int(), type);
    const auto guid = reader.Blob();
    ASSERT_TRUE(guid.has_value());
    // The expected GUID comes from the driver the local driver list assigns to the type, so the
    // remote view must agree with the one held in this process.
    TGuid expected = drivers_.DriverFor(type)->DriverGuid();
    EXPECT_TRUE(std::equal(guid->begin(), guid->end(), expected.bytes.begin())) << type;
  }
  // The option and administrator sets are the built-in driver's; the audit trail has its own.
  EXPECT_EQ(drivers_.DriverFor(kOptionSections)->DriverGuid(), kBuiltinDriverGuid);
  EXPECT_EQ(drivers_.DriverFor(kMsgAudits)->DriverGuid(), demo::kAuditDriverGuid);
}

// This fixture is built with 120; the listing test below expects exactly 120 domain records from
// it.
class LargeSessionTest : public SessionTest {
 protected:
  LargeSessionTest() : SessionTest(120) {}
};

TEST_F(LargeSessionTest, ListingComesInBatchesAndMatchesExclusiveMode) {
  auto session = NewSession();
  LogOnAsAdmin(*session);
  const int32_t driver = DriverIdFor(kDomains);
  const uint32_t domains = Open(*session, kDomains);
  ASSERT_NE(domains, 0u);

  std::vector<std::vector<uint8_t>> remote;
  uint32_t after = 0;
  std::vector<size_t> batch_sizes;
  // Each request carries the wire handle of the last record it received, and 0 starts at the
  // beginning. With 120 records and at most 50 per batch, the third request returns 20 records
  // together with the end marker, and the loop stops there. The limit of five requests stops a
  // listing that never ends.
  for (int request = 0; request < 5; ++request) {
    const Batch batch = NextRecords(*session, driver, domains, after);
    EXPECT_EQ(batch.final_code, kRemoteOk);
    batch_sizes.push_back(batch.records.size());
    for (const Listed& record : batch.records) remote.push_back(record.items);
    if (batch.end) break;
    // A batch without the end marker must carry records, or the next request would use the same
    // position again.
    ASSERT_FALSE(batch.records.empty());
    after = batch.records.back().wire;
  }
  EXPECT_EQ(batch_sizes, (std::vector<size_t>{50, 50, 20}));
  // The records listed over the session must match, byte for byte and in the same order, the
  // blocks that exclusive mode reads from the same store.
  EXPECT_EQ(remote, ExclusiveBlocks(kDomains));

  const TReplyPacket count =
      CallOne(*session, kReqGetRecordCount,
              Params().Int(driver).Int(static_cast<int32_t>(domains)).Bytes());
  // The count request takes the same driver id and set handle as the listing.
  EXPECT_EQ(ReplyReader(count.payload).Int(), 120);
}

// The demo store damaged, with the drivers reporting as the server's log hook has them report.
class DamagedStoreSessionTest : public SessionTest {
 protected:
  // The drivers loaded by the base fixture are disconnected first, so the store file can be
  // damaged and then opened again through freshly loaded drivers. The log hook is installed before
  // loading, so reports made while the damaged store opens are counted too. A throw is used
  // because a fixture constructor cannot use ASSERT.
  DamagedStoreSessionTest() {
    drivers_.Disconnect();
    SpoilRecordIndexes("DB/Quillon.db");
    SetDriverLogHook(&CountReport);
    if (!drivers_.LoadLocal("Server.ini")) throw std::runtime_error("no drivers");
  }
  // Disconnecting comes before the hook is cleared, so anything the drivers report while closing
  // still goes to the counter.
  ~DamagedStoreSessionTest() override {
    drivers_.Disconnect();
    SetDriverLogHook(nullptr);
  }
  // The report text is ignored; only the count is noted.
  static void CountReport(const char*) { NoteDriverReport(); }
};

// A listing or count that cannot read the store is refused: an end marker or a count of 0 would
// show the console a shorter data set.
TEST_F(DamagedStoreSessionTest, ReadsThatFailAreRefusedNotShortened) {
  auto session = NewSession();
  LogOnAsAdmin(*session);
  const int32_t driver = DriverIdFor(kDomains);
  const uint32_t domains = Open(*session, kDomains);
  ASSERT_NE(domains, 0u);
  // Reading the damaged store must give neither the end marker nor an OK: the batch fails, and an
  // empty listing would be indistinguishable from a real one.
  const Batch batch = NextRecords(*session, driver, domains, 0);
  EXPECT_FALSE(batch.end);
  EXPECT_EQ(batch.final_code, kRemoteFailed);
  const TReplyPacket count =
      CallOne(*session, kReqGetRecordCount,
              Params().Int(driver).Int(static_cast<int32_t>(domains)).Bytes());
  EXPECT_EQ(count.code, kRemoteFailed);
  EXPECT_TRUE(log_.Contains("The data set could not be read"));
}

// A child set opens through a chain of record handles that this session received from its parent
// listing.
TEST_F(SessionTest, ChildSetsOpenThroughTheParentRecordsOfTheSession) {
  auto session = NewSession();
  LogOnAsAdmin(*session);
  const int32_t driver = DriverIdFor(kDomains);
  const uint32_t domains = Open(*session, kDomains);
  const Batch batch = NextRecords(*session, driver, domains, 0);
  ASSERT_FALSE(batch.records.empty());
  const Listed& domain = batch.records.front();
  // Item 6 of the domain block keys the user set; if that item is missing, the key is empty.
  const std::string users_key = ItemText(domain.items, 6).value_or("");

  // The chain holds the wire handle of the listed domain record.
  const uint32_t users = Open(*session, kUsers, users_key, {domain.wire});
  ASSERT_NE(users, 0u);
  const Batch user_batch = NextRecords(*session, DriverIdFor(kUsers), users, 0);
  // The whole user set of one domain fits in a first batch that carries the end marker.
  EXPECT_TRUE(user_batch.end);
  EXPECT_FALSE(user_batch.records.empty());

  // The chain must name records of this session.
  EXPECT_EQ(Open(*session, kUsers, users_key, {domains}), 0u);
  EXPECT_EQ(Open(*session, kUsers, users_key, {4242}), 0u);
}

// The whole sequence runs between begin-write and end-write on one set handle, and exclusive mode
// reads the store only after end-write.
TEST_F(SessionTest, RecordsAreInsertedFoundUpdatedAndDeleted) {
  auto session = NewSession();
  LogOnAsAdmin(*session);
  const int32_t driver = DriverIdFor(kGroups);
  const int32_t groups = static_cast<int32_t>(Open(*session, kGroups));
  ASSERT_NE(groups, 0);
  ASSERT_EQ(CallOne(*session, kReqOnBeginWrite, Params().Int(driver).Int(groups).Bytes()).code,
            kRemoteOk);

  // Item 1 holds 77 and item 2 holds the name that is later used as the lookup key.
  const std::vector<uint8_t> group = Items().Int(1, 77).Str(2, "auditors").Bytes();
  const TReplyPacket inserted =
      CallOne(*session, kReqInsertRecord, Params().Int(driver).Int(groups).Blob(group).Bytes());
  ASSERT_EQ(inserted.code, kRemoteOk);
  // The insert reply is read as a result of 0, then a nonzero number, then the stored block, which
  // must hold the name.
  ReplyReader insert_reader(inserted.payload);
  EXPECT_EQ(insert_reader.Int(), 0);
  EXPECT_NE(insert_reader.Int(), 0);
  EXPECT_EQ(ItemText(insert_reader.Blob().value_or(std::vector<uint8_t>()), 2), "auditors");

  // The end of the literal includes its terminating NUL, so the - 1 keeps the key to the eight
  // visible characters.
  const std::vector<uint8_t> key(std::begin("auditors"), std::end("auditors") - 1);
  const TReplyPacket found =
      CallOne(*session, kReqGetRecordHandle, Params().Int(driver).Int(groups).Blob(key).Bytes());
  // A found record answers with a nonzero number and its block.
  ReplyReader found_reader(found.payload);
  EXPECT_NE(found_reader.Int(), 0);
  EXPECT_EQ(ItemText(found_reader.Blob().value_or(std::vector<uint8_t>()), 1).has_value(), true);

  // The update sends only item 6, keyed by the name; the exclusive read below shows that the new
  // value reached the stored record.
  const std::vector<uint8_t> changes = Items().Str(6, "reads the audit trail").Bytes();
  const TReplyPacket updated = CallOne(
      *session, kReqUpdateRecord, Params().Int(driver).Int(groups).Blob(changes).Blob(key).Bytes());
  EXPECT_EQ(ReplyReader(updated.payload).Int(), 0);
  ASSERT_EQ(CallOne(*session, kReqOnEndWrite, Params().Int(driver).Int(groups).Bytes()).code,
            kRemoteOk);

  // Exclusive mode sees what the session wrote.
  bool seen = false;
  for (const auto& block : ExclusiveBlocks(kGroups)) {
    if (ItemText(block, 2) == "auditors") {
      seen = true;
      EXPECT_EQ(ItemText(block, 6), "reads the audit trail");
    }
  }
  EXPECT_TRUE(seen);

  // The delete answers with a nonzero number; after it, a lookup by the same key returns 0 and no
  // block.
  const TReplyPacket deleted =
      CallOne(*session, kReqDeleteRecord, Params().Int(driver).Int(groups).Blob(key).Bytes());
  EXPECT_NE(ReplyReader(deleted.payload).Int(), 0);
  const TReplyPacket gone =
      CallOne(*session, kReqGetRecordHandle, Params().Int(driver).Int(groups).Blob(key).Bytes());
  ReplyReader gone_reader(gone.payload);
  EXPECT_EQ(gone_reader.Int(), 0);
  EXPECT_FALSE(gone_reader.Blob().has_value());
}

TEST_F(SessionTest, MalformedRecordBlocksAreRefusedAndStoreNothing) {
  auto session = NewSession();
  LogOnAsAdmin(*session);
  const int32_t driver = DriverIdFor(kGroups);
  const int32_t groups = static_cast<int32_t>(Open(*session, kGroups));
  // The size taken before the insert lets the final check show that the refused block added no
  // record.
  const size_t before = ExclusiveBlocks(kGroups).size();
  std::vector<uint8_t> block = Items().Int(1, 78).Str(2, "broken").Bytes();
  // The last item claims more bytes than the block holds.
  block[block.size() - 10] = 0x40;
  // The reply must name the malformed block as the reason, not a general failure.
  const TReplyPacket reply =
      CallOne(*session, kReqInsertRecord, Params().Int(driver).Int(groups).Blob(block).Bytes());
  EXPECT_EQ(reply.code, kRemoteFailed);
  EXPECT_EQ(ReplyReader(reply.payload).Str(), "Malformed record block");
  EXPECT_EQ(ExclusiveBlocks(kGroups).size(), before);
}

// Each case passes a number that is not an open set of this driver in this session, and the count
// request must refuse all of them. After freeing, the freed set must be refused too, while the
// other session's set stays usable.
TEST_F(SessionTest, OnlyTheSessionsOwnHandlesOfTheRightKindAreAccepted) {
  auto session = NewSession();
  LogOnAsAdmin(*session);
  auto other = NewSession();
  LogOnAsAdmin(*other);
  const int32_t driver = DriverIdFor(kDomains);
  const uint32_t domains = Open(*session, kDomains);
  // The first listed record's wire handle is a record handle of the same session, used below where
  // a set handle belongs.
  const uint32_t record = NextRecords(*session, driver, domains, 0).records.at(0).wire;
  const uint32_t admins = Open(*session, kGlobalAdmins);
  // The other session gets a set of the same kind, which it must still be able to count after this
  // session frees its handles.
  const uint32_t other_domains = Open(*other, kDomains);
  ASSERT_NE(other_domains, 0u);

  struct Case {
    const char* name;
    int32_t driver;
    uint32_t handle;
  };
  const Case cases[] = {
      {"never handed out", driver, 999},
      {"a record where a set belongs", driver, record},
      {"a set of another driver", driver, admins},
      {"the right set under another driver id", DriverIdFor(kGlobalAdmins), domains},
      {"a driver id that does not exist", 99, domains},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TReplyPacket reply =
        CallOne(*session, kReqGetRecordCount,
                Params().Int(c.driver).Int(static_cast<int32_t>(c.handle)).Bytes());
    EXPECT_EQ(reply.code, kRemoteFailed);
  }
  // The other session's numbers mean nothing here unless this session holds the same number;
  // after freeing, this session's number means nothing either.
  const size_t held = session->OpenHandles();
  // Both handles are freed in one request: the set handle and a record handle, given as a list of
  // words.
  EXPECT_EQ(
      CallOne(*session, kReqFreeHandles, Params().Int(driver).Words({domains, record}).Bytes())
          .code,
      kRemoteOk);
  EXPECT_EQ(CallOne(*session, kReqGetRecordCount,
                    Params().Int(driver).Int(static_cast<int32_t>(domains)).Bytes())
                .code,
            kRemoteFailed);
  // Freeing in one session leaves the other session's set open, and it still counts with code 0.
  EXPECT_EQ(CallOne(*other, kReqGetRecordCount,
                    Params().Int(driver).Int(static_cast<int32_t>(other_domains)).Bytes())
                .code,
            0);
  EXPECT_EQ(session->OpenHandles(), held - 2);
}

// Each case fails with the exact reason shown in it; the request at the end shows that none of
// these refusals ended the session.
TEST_F(SessionTest, ParametersThatDoNotParseAreRefusedWithAReason) {
  auto session = NewSession();
  LogOnAsAdmin(*session);
  const int32_t driver = DriverIdFor(kDomains);
  const uint32_t domains = Open(*session, kDomains);
  // The same set and record numbers are used as int32 parameters throughout the cases.
  const int32_t set = static_cast<int32_t>(domains);
  const int32_t record =
      static_cast<int32_t>(NextRecords(*session, driver, domains, 0).records.at(0).wire);
  struct Case {
    const char* name;
    int32_t code;
    std::vector<uint8_t> payload;
    std::string reason;
  };
  std::vector<uint8_t> truncated = Params().Int(driver).Int(set).Bytes();
  // Removing the last 2 bytes cuts the set handle in the middle of its integer.
  truncated.resize(truncated.size() - 2);
  const Case cases[] = {
      {"no driver id", kReqGetRecordCount, {}, "Invalid parameters"},
      {"cut in the middle of a parameter", kReqGetRecordCount, truncated, "Invalid parameters"},
      {"an integer of 2 bytes", kReqGetRecordCount, Params().Int(driver).Str("ab").Bytes(),
       "Invalid parameters"},
      {"a chain not of whole handles", kReqGetDataSetHandle,
       Params().Int(driver).Int(kUsers).Nil().Blob({1, 2, 3}).Bytes(), "Invalid parameters"},
      {"an item shorter than its header", kReqCountByValue,
       Params().Int(driver).Int(set).Blob({1, 0, 0, 0}).Int(0).Bytes(), "Invalid parameters"},
      {"more bytes than a reply holds", kReqReadFieldData,
       Params().Int(driver).Int(record).Int(1).Int(40000).Bytes(), "Too many bytes asked for"},
      {"a set where a record belongs", kReqReadFieldData,
       Params().Int(driver).Int(set).Int(1).Int(4).Bytes(), "Invalid parameters"},
      {"a special operation the server does not pass on", kReqDoSpecial,
       Params().Int(driver).Int(set).Int(77).Int(0x1000).Bytes(),
       "Unsupported special operation 77"},
      {"an end without its beginning", kReqOnEndRead, Params().Int(driver).Int(set).Bytes(),
       "No read operation to end"},
      {"options of a set that holds none", kReqRefreshOptions,
       Params().Int(driver).Int(set).Bytes(), "Invalid parameters"},
      {"a code nobody sends", 518, Params().Int(driver).Bytes(), "Unknown request 518"},
  };
  // SCOPED_TRACE names the case, so a failure shows which payload was refused for the wrong
  // reason.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TReplyPacket reply = CallOne(*session, c.code, c.payload);
    EXPECT_EQ(reply.code, kRemoteFailed);
    EXPECT_EQ(ReplyReader(reply.payload).Str(), c.reason);
  }
  // The session goes on.
  EXPECT_EQ(CallOne(*session, kReqGetRecordCount, Params().Int(driver).Int(set).Bytes()).code,
            kRemoteOk);
}

// The begin-write and end-write replies each carry a 64-bit change stamp; with an insert made
// between them, the two stamps must differ.
TEST_F(SessionTest, LockBoundariesReturnTheChangeStamp) {
  auto session = NewSession();
  LogOnAsAdmin(*session);
  const int32_t driver = DriverIdFor(kGroups);
  const int32_t groups = static_cast<int32_t>(Open(*session, kGroups));
  const auto stamp_of = [&](int32_t code) {
    const TReplyPacket reply = CallOne(*session, code, Params().Int(driver).Int(groups).Bytes());
    EXPECT_EQ(reply.code, kRemoteOk);
    ReplyReader reader(reply.payload);
    // Ok() after the read shows that the payload held all 8 bytes of the stamp.
    const int64_t stamp = reader.Int64();
    EXPECT_TRUE(reader.Ok());
    return stamp;
  };
  const int64_t first = stamp_of(kReqOnBeginWrite);
  CallOne(
      *session, kReqInsertRecord,
      Params().Int(driver).Int(groups).Blob(Items().Int(1, 90).Str(2, "stamped").Bytes()).Bytes());
  const int64_t last = stamp_of(kReqOnEndWrite);
  EXPECT_NE(first, last);

  // Special operation 4 with argument 0 is accepted on the same set, while operation 77 was
  // refused in the parse test.
  const TReplyPacket special =
      CallOne(*session, kReqDoSpecial, Params().Int(driver).Int(groups).Int(4).Int(0).Bytes());
  EXPECT_EQ(special.code, kRemoteOk);
}

// Field 22 of the first job record is read with requests of at most 16 bytes. The expected text is
// 54 bytes long, so the reads ask for 16, 16, 16 and then 6 bytes. The limit of ten pieces stops a
// loop that would otherwise make no progress.
TEST_F(SessionTest, LargeFieldsAreReadInPieces) {
  auto session = NewSession();
  LogOnAsAdmin(*session);
  const int32_t driver = DriverIdFor(kRemotePops);
  const uint32_t jobs = Open(*session, kRemotePops);
  const Batch batch = NextRecords(*session, driver, jobs, 0);
  ASSERT_FALSE(batch.records.empty());
  const int32_t job = static_cast<int32_t>(batch.records[0].wire);
  const std::string expected = "<1.demo@provider.example>\r\n<2.demo@provider.example>\r\n";

  std::string read;
  for (int piece = 0; piece < 10 && read.size() < expected.size(); ++piece) {
    const int32_t count = static_cast<int32_t>(std::min<size_t>(16, expected.size() - read.size()));
    const TReplyPacket reply = CallOne(*session, kReqReadFieldData,
                                       Params().Int(driver).Int(job).Int(22).Int(count).Bytes());
    ReplyReader reader(reply.payload);
    // The first integer is the number of bytes actually read; the blob is always the requested
    // size, so only the first result bytes are appended.
    const int32_t result = reader.Int();
    const auto data = reader.Blob();
    ASSERT_TRUE(data.has_value());
    ASSERT_EQ(data->size(), static_cast<size_t>(count));
    read.append(data->begin(), data->begin() + result);
  }
  EXPECT_EQ(read, expected);
}

// With max_handles at 2, the two set opens succeed and a third open is refused with a reason.
TEST_F(SessionTest, HandlesAreLimitedPerSession) {
  TSessionOptions options;
  options.max_handles = 2;
  auto session = NewSession(options);
  LogOnAsAdmin(*session);
  EXPECT_NE(Open(*session, kDomains), 0u);
  EXPECT_NE(Open(*session, kGroups), 0u);
  const TReplyPacket refused =
      CallOne(*session, kReqGetDataSetHandle,
              Params().Int(DriverIdFor(kSchedules)).Int(kSchedules).Nil().Nil().Bytes());
  EXPECT_EQ(refused.code, kRemoteFailed);
  EXPECT_EQ(ReplyReader(refused.payload).Str(), "Too many open handles");
}

TEST_F(SessionTest, EndingTheSessionEndsItsOperationsAndFreesItsHandles) {
  auto session = NewSession();
  LogOnAsAdmin(*session);
  const int32_t driver = DriverIdFor(kGlobalAdmins);
  // Begin-write on the administrator set holds the named mutex that guards that file until the
  // write ends.
  const int32_t admins = static_cast<int32_t>(Open(*session, kGlobalAdmins));
  ASSERT_EQ(CallOne(*session, kReqOnBeginWrite, Params().Int(driver).Int(admins).Bytes()).code,
            kRemoteOk);

  // Another thread stands for another session or process that wants the file.
  const auto can_take_file = [](std::chrono::milliseconds wait) {
    bool taken = false;
    // The lock attempt runs on a new thread and is joined before taken is read, so the result is
    // complete before the lambda returns it.
    std::thread([&taken, wait] {
      auto mutex = platform::OpenNamedMutex(kGlobalAdminsMutexName);
      taken = mutex->TryLockFor(wait);
      if (taken) mutex->Unlock();
    }).join();
    return taken;
  };
  // While the write is open, the mutex cannot be taken within 200 ms.
  EXPECT_FALSE(can_take_file(std::chrono::milliseconds(200)));
  // Destroying the session has to end the open write and release the mutex without an end-write
  // request; the wait of 5 seconds allows for that to finish.
  session.reset();
  EXPECT_TRUE(can_take_file(std::chrono::seconds(5)));
  // The one set handle left open is freed and counted in the log.
  EXPECT_TRUE(log_.Contains("Freed 1 handles left open"));
}

TEST_F(SessionTest, WritingTheAdministratorsIsReported) {
  int reports = 0;
  // The handler counts each report that the administrator file was written.
  stores_->SetAdminsWrittenHandler([&reports] { ++reports; });
  auto session = NewSession();
  LogOnAsAdmin(*session);
  const int32_t driver = DriverIdFor(kGlobalAdmins);
  const int32_t admins = static_cast<int32_t>(Open(*session, kGlobalAdmins));
  ASSERT_EQ(CallOne(*session, kReqOnBeginWrite, Params().Int(driver).Int(admins).Bytes()).code,
            kRemoteOk);
  const std::vector<uint8_t> admin =
      Items().Str(1, "operator").Str(2, EncryptPassword("daisy")).Bytes();
  EXPECT_EQ(ReplyReader(CallOne(*session, kReqInsertRecord,
                                Params().Int(driver).Int(admins).Blob(admin).Bytes())
                            .payload)
                .Int(),
            0);
  // The insert alone does not trigger the report; it comes only when end-write is called, as the
  // count of 1 below shows.
  EXPECT_EQ(reports, 0);
  ASSERT_EQ(CallOne(*session, kReqOnEndWrite, Params().Int(driver).Int(admins).Bytes()).code,
            kRemoteOk);
  EXPECT_EQ(reports, 1);

  // The new administrator can log on.
  auto next = NewSession();
  // A fresh session logs on with the new name and the plain password, which shows the written
  // record is read back at logon.
  const LogonResult result = LogOn(*next, "operator", "daisy");
  EXPECT_EQ(result.second, kRemoteOk);
  EXPECT_TRUE(result.server_proven);
}

TEST_F(SessionTest, AnAdministratorWhosePasswordDoesNotDecodeCannotLogOn) {
  {
    // Two lines are appended to the administrator file: one whose password field does not decode,
    // and one with no password field at all.
    std::ofstream out("GlobalAdmins", std::ios::binary | std::ios::app);
    out << "broken ###notbase64###\r\nnopass\r\n";
  }
  for (const char* user : {"broken", "nopass"}) {
    SCOPED_TRACE(user);
    auto session = NewSession();
    // Even an empty password must not get either name logged on.
    EXPECT_EQ(LogOn(*session, user, "").second, kRemoteFailed);
  }
}

class OptionMirrorTest : public SessionTest {
 protected:
  // The two blocks of every packet of a refresh (519): list elements, then the reply 0.
  std::vector<TOptionChanges> RefreshParts(TServerSession& session, int32_t sections) {
    // Every reply packet of one refresh request is collected, and each payload is parsed on its
    // own.
    const std::vector<TReplyPacket> replies =
        Call(session, kReqRefreshOptions,
             Params().Int(DriverIdFor(kOptionSections)).Int(sections).Bytes());
    std::vector<TOptionChanges> parts;
    for (size_t i = 0; i < replies.size(); ++i) {
      const TReplyPacket& reply = replies[i];
      // Every packet but the last is a list element, and the last carries the OK code.
      EXPECT_EQ(reply.code, i + 1 == replies.size() ? kRemoteOk : kRemoteElement);
      EXPECT_LE(reply.payload.size(), kMaxPacketPayload);
      // The payload is written to a stream and rewound so that ReadOptionBlocks parses it from the
      // start.
      TltldStream stream;
      stream.Write(reply.payload.data(), static_cast<int64_t>(reply.payload.size()));
      stream.SetPosition(0);
      TOptionChanges changes;
      EXPECT_TRUE(ReadOptionBlocks(stream, static_cast<int64_t>(reply.payload.size()), changes));
      // The parse must use up the whole payload, with no trailing bytes left over.
      EXPECT_EQ(stream.Position(), static_cast<int64_t>(reply.payload.size()));
      parts.push_back(std::move(changes));
    }
    return parts;
  }
  // The two blocks of a refresh that fits one packet.
  TOptionChanges Refresh(TServerSession& session, int32_t sections) {
    std::vector<TOptionChanges> parts = RefreshParts(session, sections);
    EXPECT_EQ(parts.size(), 1u);
    // When there are no parts, an empty change set is returned, so front() is never called on an
    // empty vector.
    return parts.empty() ? TOptionChanges() : parts.front();
  }
  // Read and write boundaries are sent on the option set, and each must be accepted.
  void Boundary(TServerSession& session, int32_t code, int32_t sections) {
    ASSERT_EQ(
        CallOne(session, code, Params().Int(DriverIdFor(kOptionSections)).Int(sections).Bytes())
            .code,
        kRemoteOk);
  }
  // The file is reloaded from disk each time, so the checks compare against what is actually on
  // disk.
  static platform::IniFile OptionFile() {
    platform::IniFile ini;
    ini.Load("Server.ini");
    return ini;
  }
  static std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
  }
};

// The first refresh sends the whole file as changes, so applying it to an empty mirror reproduces
// the file.
TEST_F(OptionMirrorTest, FirstRefreshSendsEveryOptionThenOnlyChanges) {
  auto session = NewSession();
  LogOnAsAdmin(*session);
  const int32_t sections = static_cast<int32_t>(Open(*session, kOptionSections));
  Boundary(*session, kReqOnBeginRead, sections);
  const TOptionChanges first = Refresh(*session, sections);
  Boundary(*session, kReqOnEndRead, sections);
  platform::IniFile mirror;
  ApplyOptionChanges(mirror, first);
  EXPECT_EQ(mirror.Text(), OptionFile().Text());
  EXPECT_TRUE(first.removed.empty());

  // Another console changes the file.
  platform::IniFile changed = OptionFile();
  // One value changes, one key is deleted and one section is erased, so the second refresh carries
  // all three kinds of change.
  changed.WriteString("Common", "MaxHops", "33");
  changed.DeleteKey("Common", "MinFreeSpace");
  changed.EraseSection("Anonymity");
  ASSERT_TRUE(changed.Save("Server.ini"));

  Boundary(*session, kReqOnBeginRead, sections);
  const TOptionChanges second = Refresh(*session, sections);
  Boundary(*session, kReqOnEndRead, sections);
  EXPECT_EQ(FormatOptionBlock(second.changed), "[Common]\r\nMaxHops=33\r\n");
  // A deleted key is sent under its section with an empty value, and an erased section is sent as
  // its header alone.
  EXPECT_EQ(FormatOptionBlock(second.removed), "[Common]\r\nMinFreeSpace=\r\n[Anonymity]\r\n");
  // Applying only the second refresh to the mirror brings it level with the file again.
  ApplyOptionChanges(mirror, second);
  EXPECT_EQ(mirror.Text(), OptionFile().Text());
}

TEST_F(OptionMirrorTest, ChangesReachTheOptionFileAtTheEndOfTheWrite) {
  auto session = NewSession();
  LogOnAsAdmin(*session);
  const int32_t sections = static_cast<int32_t>(Open(*session, kOptionSections));
  Boundary(*session, kReqOnBeginWrite, sections);
  // The refresh inside the write brings the session up to date before it sends its own changes;
  // its content is not checked.
  Refresh(*session, sections);

  Params request;
  request.Int(DriverIdFor(kOptionSections)).Int(sections);
  // The first block holds changed and new keys, and the second holds removals in the same form as
  // a refresh.
  request.Blob(Bytes("[Common]\r\nMaxHops=21\r\n[Relay1]\r\nServer=relay.example.net\r\n"));
  request.Blob(Bytes("[Common]\r\nMinFreeSpace=\r\n[Anonymity]\r\n"));
  EXPECT_EQ(CallOne(*session, kReqSendOptions, request.Bytes()).code, kRemoteOk);
  Boundary(*session, kReqOnEndWrite, sections);

  const platform::IniFile file = OptionFile();
  EXPECT_EQ(file.ReadString("Common", "MaxHops"), "21");
  EXPECT_FALSE(file.ValueExists("Common", "MinFreeSpace"));
  EXPECT_FALSE(file.SectionExists("Anonymity"));
  EXPECT_EQ(file.ReadString("Relay1", "Server"), "relay.example.net");
  // A key that neither block mentions keeps its old value.
  EXPECT_EQ(file.ReadString("Common", "MaxMsgSize"), "40000");

  // The session's own changes are agreed: the next refresh has nothing to tell.
  Boundary(*session, kReqOnBeginRead, sections);
  // Changes made by the session itself count as already known, so the next refresh is empty.
  EXPECT_TRUE(Refresh(*session, sections).Empty());
  Boundary(*session, kReqOnEndRead, sections);
}

TEST_F(OptionMirrorTest, OptionsLargerThanAPacketComeWhole) {
  platform::IniFile large = OptionFile();
  // Seventy keys of 1000 bytes each, every key a single letter repeated with the letter cycling
  // through a to z, make the options too large for one packet.
  for (int n = 0; n < 70; ++n)
    large.WriteString("Bulk", "Key" + std::to_string(n), std::string(1000, 'a' + n % 26));
  ASSERT_TRUE(large.Save("Server.ini"));

  auto session = NewSession();
  LogOnAsAdmin(*session);
  const int32_t sections = static_cast<int32_t>(Open(*session, kOptionSections));
  Boundary(*session, kReqOnBeginRead, sections);
  const std::vector<TOptionChanges> parts = RefreshParts(*session, sections);
  Boundary(*session, kReqOnEndRead, sections);
  // The refresh of the enlarged file arrives as three packets.
  EXPECT_EQ(parts.size(), 3u);
  platform::IniFile mirror;
  // Applying the parts in order rebuilds the whole file.
  for (const TOptionChanges& part : parts) ApplyOptionChanges(mirror, part);
  EXPECT_EQ(mirror.Text(), OptionFile().Text());

  // Everything was told: the next refresh has nothing to tell.
  Boundary(*session, kReqOnBeginRead, sections);
  EXPECT_TRUE(Refresh(*session, sections).Empty());
  Boundary(*session, kReqOnEndRead, sections);
}

TEST_F(OptionMirrorTest, BlocksLongerThanTheRequestAreRefused) {
  auto session = NewSession();
  LogOnAsAdmin(*session);
  const int32_t sections = static_cast<int32_t>(Open(*session, kOptionSections));
  Params request;
  request.Int(DriverIdFor(kOptionSections)).Int(sections);
  std::vector<uint8_t> bytes = request.Bytes();
  // A block length far past the end of the payload.
  for (uint8_t b : {0x00, 0x10, 0x00, 0x00, 0x78}) bytes.push_back(b);
  // The file text is kept from before, so the check can show that the refused request wrote
  // nothing.
  const std::string before = OptionFile().Text();
  EXPECT_EQ(CallOne(*session, kReqSendOptions, bytes).code, kRemoteFailed);
  EXPECT_EQ(OptionFile().Text(), before);
}

// The run-all commands take no payload, and the others take a list of job numbers as words. Any
// number that is unknown fails the whole request and is named in the reason. A list that is not
// made of whole words, or an empty list, is refused as invalid.
TEST_F(SessionTest, JobCommandsCheckTheJobNumbers) {
  auto session = NewSession();
  LogOnAsAdmin(*session);
  struct Case {
    int32_t code;
    std::vector<uint8_t> payload;
    int32_t reply;
    std::string text;
  };
  const Case cases[] = {
      {kReqRunAllRemotePops, {}, kRemoteOk, ""},
      {kReqRunAllEtrnAtrns, {}, kRemoteOk, ""},
      {kReqRunRemotePops, Params().Words({1, 2}).Bytes(), kRemoteOk, ""},
      {kReqRunEtrnAtrns, Params().Words({2}).Bytes(), kRemoteOk, ""},
      {kReqRunRemotePops, Params().Words({1, 99}).Bytes(), kRemoteFailed,
       "Unknown remote POP job: 99"},
      {kReqRunEtrnAtrns, Params().Words({7}).Bytes(), kRemoteFailed, "Unknown ETRN/ATRN job: 7"},
      {kReqRunRemotePops, Params().Blob({1, 0, 0}).Bytes(), kRemoteFailed, "Invalid list of jobs"},
      {kReqRunEtrnAtrns, {}, kRemoteFailed, "Invalid list of jobs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const TReplyPacket reply = CallOne(*session, c.code, c.payload);
    EXPECT_EQ(reply.code, c.reply);
    // The reason text is checked only for refused requests.
    if (c.reply != kRemoteOk) {
      EXPECT_EQ(ReplyReader(reply.payload).Str(), c.text);
    }
  }
  // The accepted commands leave these lines in the log, naming the listed jobs or all jobs.
  EXPECT_TRUE(log_.Contains("Would run remote POP jobs 1, 2"));
  EXPECT_TRUE(log_.Contains("Would run all ETRN/ATRN jobs"));
}

// The header, with id 1, code 1 and a length one byte over kMaxPacketPayload, is handed straight
// to Handle. Handle must return false, ending the session, and queue no reply.
TEST_F(SessionTest, APayloadOverTheLimitEndsTheSession) {
  auto session = NewSession();
  std::vector<uint8_t> payload(kMaxPacketPayload + 1);
  std::vector<TReplyPacket> replies;
  EXPECT_FALSE(session->Handle({1, 1, kMaxPacketPayload + 1}, payload.data(), replies));
  EXPECT_TRUE(replies.empty());
}

}  // namespace
}  // namespace quillon::server::testing
