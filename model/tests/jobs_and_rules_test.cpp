/*
 * Tests the smaller record types: rule weight indexes and their 3-bit slots, the six pattern
 * lists, scrambled passwords in ETRN/ATRN jobs, remote POP accounts and global admins, schedule
 * day bits, audit lookup by value, and the set openers' refusals. RecordsTest is plain ModelTest,
 * so each test opens only the sets it needs, and every holder must be released before TearDown
 * checks the handle count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/password_encoding.h"
#include "model/etrn_atrn.h"
#include "model/global_admin.h"
#include "model/msg_audit.h"
#include "model/pattern.h"
#include "model/registry_sets.h"
#include "model/remote_pop.h"
#include "model/rule.h"
#include "model/schedule.h"
#include "model/tests/model_fixture.h"

namespace quillon {
namespace {

using testing::ModelTest;

using RecordsTest = ModelTest;

TEST(RuleWeights, IndexesStandForWeightsWithoutZero) {
  // Indexes 0..3 stand for weights 1..4 and indexes 4..7 for -1..-4, so no index gives weight 0.
  const int weights[8] = {1, 2, 3, 4, -1, -2, -3, -4};
  for (int index = 0; index < 8; ++index) {
    EXPECT_EQ(WeightOfIndex(index), weights[index]) << index;
    EXPECT_EQ(IndexOfWeight(weights[index]), index) << index;
  }
  // A weight of 0 or outside -4..4 has no index and gives -1.
  for (int weight : {0, 5, -5}) EXPECT_EQ(IndexOfWeight(weight), -1) << weight;
}

TEST_F(RecordsTest, RuleWeightBitsAreThreeBitSlots) {
  TRefHolder<TIP_Host_RS> rules(OpenIpHostRules(drivers_));
  ASSERT_TRUE(rules);
  // Three-bit slots: local delivery 5 in bits 0-2, relay 2 in bits 3-5, IMAP 7 in bits 12-14. The
  // sign bit reads as the test-as-IP-address switch, and SMTP's slot is left 0.
  const int32_t weights = 5 | 2 << 3 | 7 << 12 | INT32_MIN;
  ASSERT_TRUE(Store(*rules, TBlockBuilder().Int(TRule::kNumber, 12).Int(TRule::kWeights, weights)));
  TRefHolder<TRule> rule(rules->Find(12));
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->WeightIndex(TRule::kLocalDelivery), 5);
  EXPECT_EQ(rule->WeightIndex(TRule::kRelayDelivery), 2);
  EXPECT_EQ(rule->WeightIndex(TRule::kSmtp), 0);
  EXPECT_EQ(rule->WeightIndex(TRule::kImap), 7);
  EXPECT_TRUE(rule->Switch(TRule::kTestAsIpAddress));

  // Setting index 9 keeps only its low three bits (9 & 7 = 1). Neither write disturbs the other
  // slots or the sign bit.
  rule->SetWeightIndex(TRule::kRelayDelivery, 6);
  rule->SetWeightIndex(TRule::kPop3, 9);  // only the low three bits count
  EXPECT_EQ(rule->WeightIndex(TRule::kLocalDelivery), 5);
  EXPECT_EQ(rule->WeightIndex(TRule::kRelayDelivery), 6);
  EXPECT_EQ(rule->WeightIndex(TRule::kPop3), 1);
  EXPECT_EQ(rule->WeightIndex(TRule::kImap), 7);
  EXPECT_TRUE(rule->Switch(TRule::kTestAsIpAddress));
  // The update goes to record 12, and no record 13 appears, so the change was not inserted as a
  // new record.
  EXPECT_TRUE(rules->Update(rule->ChangesBlock(), 12));
  EXPECT_EQ(rules->Find(13), nullptr);
}

TEST_F(RecordsTest, PatternListsHaveTheirOwnTypes) {
  struct Case {
    TPatterns* set;
    int32_t type;
  } cases[] = {
      {OpenIpBlackList(drivers_), kIpBlackList},     {OpenHostBlackList(drivers_), kHostBlackList},
      {OpenAddrBlackList(drivers_), kAddrBlackList}, {OpenIpWhiteList(drivers_), kIpWhiteList},
      {OpenHostWhiteList(drivers_), kHostWhiteList}, {OpenAddrWhiteList(drivers_), kAddrWhiteList},
  };
  for (const Case& c : cases) {
    TRefHolder<TPatterns> set(c.set);
    ASSERT_TRUE(set) << c.type;
    EXPECT_EQ(set->DataSetType(), c.type);
    // Each list reports its own data-set type and uses the main holder's lock for that type.
    EXPECT_EQ(set->Lock(), main_->TypeLock(c.type));
    ASSERT_TRUE(Store(
        *set,
        TBlockBuilder().Str(TPattern::kPattern, "*.spam").Int(TPattern::kFlags, INT32_MIN | 1)));
    TRefHolder<TPattern> pattern(set->Find("*.spam"));
    EXPECT_TRUE(pattern->UsesWildcards());
    EXPECT_TRUE(pattern->PatternFromFile());
  }
  // Each list is its own data set.
  EXPECT_EQ(fake_.RecordTotal(kIpBlackList), 1);
  EXPECT_EQ(fake_.RecordTotal(kAddrWhiteList), 1);
}

TEST_F(RecordsTest, JobPasswordsAreStoredScrambled) {
  TRefHolder<TEtrnAtrns> etrns(OpenEtrnAtrns(drivers_));
  TRefHolder<TEtrnAtrn> job(etrns->NewRecord());
  job->SetNumber(3);
  job->SetPassword("pa ss");
  job->SetSchedules({1, 4});
  job->SetAtrn(true);
  // The stored password field differs from the text set, and Password() gives the text back after
  // the insert.
  EXPECT_NE(job->GetStr(TEtrnAtrn::kPassword), "pa ss");
  TRefHolder<TEtrnAtrn> stored(etrns->Insert(job->ChangesBlock()));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Password(), "pa ss");
  EXPECT_EQ(stored->Schedules(), (std::vector<int32_t>{1, 4}));
  EXPECT_TRUE(stored->IsAtrn());
  // Authentication was never switched on, so it reads false.
  EXPECT_FALSE(stored->Authenticates());

  TRefHolder<TRemotePops> pops(OpenRemotePops(drivers_));
  TRefHolder<TRemotePop> pop(pops->NewRecord());
  pop->SetPassword("pop!");
  pop->SetFlag(TRemotePop::kLeaveOnServer, true);
  pop->SetConnection(TRemotePop::kSecureDedicatedPort);
  EXPECT_EQ(pop->Password(), "pop!");
  // Leave-on-server is bit 8. The connection kind occupies the bits from 10, where the dedicated
  // secure port is 2.
  EXPECT_EQ(pop->Flags(), 1 << 8 | 2 << 10);
  // Changing the connection replaces only its own bits, and leave-on-server stays set.
  pop->SetConnection(TRemotePop::kSecureRegularPort);
  EXPECT_EQ(pop->Connection(), TRemotePop::kSecureRegularPort);
  EXPECT_TRUE(pop->Flag(TRemotePop::kLeaveOnServer));

  TRefHolder<TGlobalAdmins> admins(OpenGlobalAdmins(drivers_));
  TRefHolder<TGlobalAdmin> admin(admins->NewRecord());
  admin->SetPassword("root");
  // The admin's stored field is exactly EncryptPassword of the text.
  EXPECT_EQ(admin->GetStr(TGlobalAdmin::kPassword), EncryptPassword("root"));
  EXPECT_EQ(admin->Password(), "root");
}

TEST_F(RecordsTest, ScheduleDays) {
  TRefHolder<TSchedules> schedules(OpenSchedules(drivers_));
  TRefHolder<TSchedule> schedule(schedules->NewRecord());
  schedule->SetDayEnabled(0, true);
  // Days 0 and 6 set bits 0 and 6 (0x41). Day 7 sets nothing, and between-only sets bit 31, giving
  // 0x80000041.
  schedule->SetDayEnabled(6, true);
  schedule->SetDayEnabled(7, true);
  schedule->SetBetweenOnly(true);
  EXPECT_EQ(static_cast<uint32_t>(schedule->Days()), 0x80000041u);
  EXPECT_TRUE(schedule->DayEnabled(6));
  EXPECT_FALSE(schedule->DayEnabled(1));
  // Bit 31 is taken by between-only, so day 31 does not read as enabled.
  EXPECT_FALSE(schedule->DayEnabled(31));
}

TEST_F(RecordsTest, AuditEntriesAreFoundByValue) {
  TRefHolder<TMsgAudits> audits(OpenMsgAudits(drivers_));
  ASSERT_TRUE(audits);
  const struct {
    const char* key;
    int64_t number;
    const char* sender;
  } entries[] = {{"e1", 100, "a@x"}, {"e2", 200, "b@x"}, {"e3", 300, "A@x"}, {"e4", 100, "c@x"}};
  for (const auto& e : entries) {
    ASSERT_TRUE(Store(*audits, TBlockBuilder()
                                   .Str(1, e.key)
                                   .Int64(TMsgAudit::kMessageNumber, e.number)
                                   .Str(TMsgAudit::kSender, e.sender)));
  }
  // The first lookup passes no previous entry and false; each later one passes the previous entry
  // and true to continue after it.
  auto senders = [&](const std::vector<uint8_t>& item, bool match) {
    std::string found;
    for (TMsgAudit* audit = audits->FindNextByValue(nullptr, item.data(), match, false);
         audit != nullptr; audit = audits->FindNextByValue(audit, item.data(), match, true)) {
      found += audit->Sender() + ";";
    }
    return found;
  };
  // Number 100 finds e1 and e4 in the order they were stored.
  EXPECT_EQ(senders(AuditNumberItem(100), true), "a@x;c@x;");
  EXPECT_EQ(senders(AuditSenderItem("a@x"), true), "a@x;");
  // With false, "a@x" also finds "A@x", so case is ignored.
  EXPECT_EQ(senders(AuditSenderItem("a@x"), false), "a@x;A@x;");
  // No recipient was stored, so the recipient item finds nothing.
  EXPECT_EQ(senders(AuditRecipientItem("a@x"), false), "");
  TRefHolder<TMsgAudit> first(
      audits->FindNextByValue(nullptr, AuditNumberItem(200).data(), true, false));
  EXPECT_EQ(first->MessageNumber(), 200);
}

TEST_F(RecordsTest, OpenersGiveNothingWithoutADriverOrAHandle) {
  // Without a driver assigned to the type, the opener gives null.
  drivers_.SetDriverFor(kSchedules, nullptr);
  EXPECT_EQ(OpenSchedules(drivers_), nullptr);
  // A failed handle request also gives null; once the failure is cleared the same opener succeeds.
  fake_.Fail("GetDataSetHandle");
  EXPECT_EQ(OpenGroups(drivers_), nullptr);
  fake_.Fail("GetDataSetHandle", false);
  TRefHolder<TGroups> groups(OpenGroups(drivers_));
  ASSERT_TRUE(groups);
  EXPECT_EQ(groups->DataSetType(), kGroups);
  // A registry-level set has no parent record.
  EXPECT_EQ(groups->Parent(), nullptr);
  EXPECT_EQ(groups->Lock(), main_->TypeLock(kGroups));
}

}  // namespace
}  // namespace quillon
