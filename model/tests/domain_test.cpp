/*
 * Tests TDomain against the fake driver of ModelTest: protocol bindings and their byte layout,
 * protocol exception lists, and the checks on bad indexes and bad text. It also covers following
 * referral domains and the error text they report, ReferralMessage, the users key a domain gets
 * when its users live on another driver, and Clear.
 */
#include "model/domain.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/error.h"
#include "foundation/ipv4.h"
#include "foundation/little_endian.h"
#include "model/tests/model_fixture.h"
#include "model/user.h"

#include "referral.h"

namespace quillon {
namespace {

using testing::kSecondDriverGuid;
using testing::ModelTest;

// Each test gets a fresh domains set opened through the fixture's drivers.
class DomainTest : public ModelTest {
 protected:
  void SetUp() override {
    domains_.reset(OpenDomains(drivers_));
    ASSERT_TRUE(domains_);
  }
  void TearDown() override {
    // The set is dropped before the base TearDown, so its handle is given back before the
    // fixture's own checks run.
    domains_.reset();
    ModelTest::TearDown();
  }
  TDomain* NewDomain() { return domains_->NewRecord(); }
  // A referral domain pointing at `target`.
  void StoreReferral(const std::string& name, const std::string& target) {
    // INT32_MIN sets only bit 31 of the flags. Together with the target in kUsersParams, this is
    // the referral domain the resolver follows.
    ASSERT_TRUE(Store(*domains_, TBlockBuilder()
                                     .Str(TDomain::kName, name)
                                     .Int(TDomain::kFlags, INT32_MIN)
                                     .Str(TDomain::kUsersParams, target)));
  }

  TRefHolder<TDomains> domains_;
};

TEST_F(DomainTest, ProtocolBindingsDefaultToAllAddressesAndTheProtocolPort) {
  TRefHolder<TDomain> domain(NewDomain());
  for (int i = 0; i < kProtocolCount; ++i) {
    EXPECT_EQ(domain->ProtocolPort(i), kProtocols[i].default_port) << i;
    EXPECT_EQ(domain->ProtocolAddr(i), 0u) << i;
  }
  EXPECT_EQ(domain->ProtocolPort(9), 11111);

  domain->SetProtocolAddr(2, PackIpv4(10, 0, 0, 1));
  std::vector<uint8_t> table = domain->GetBytes(TDomain::kBindings);
  // One write builds the whole table at 20 bytes per protocol entry. The address sits in bytes 0
  // to 3 of an entry, and the port is little-endian at byte 16, so entry 2's address lies at bytes
  // 40 to 43.
  ASSERT_EQ(table.size(), 220u);
  EXPECT_EQ(std::vector<uint8_t>(table.begin() + 40, table.begin() + 44),
            (std::vector<uint8_t>{10, 0, 0, 1}));
  for (int i = 0; i < kProtocolCount; ++i) {
    EXPECT_EQ(table[i * 20 + 16] | table[i * 20 + 17] << 8, kProtocols[i].default_port) << i;
  }
  domain->SetProtocolPort(2, 2525);
  EXPECT_EQ(domain->ProtocolAddr(2), PackIpv4(10, 0, 0, 1));
  EXPECT_EQ(domain->ProtocolPort(2), 2525);
  EXPECT_EQ(domain->ProtocolPort(3), 465);
}

TEST_F(DomainTest, AShortBindingTableReadsWhatItCoversAndIsRebuiltOnWrite) {
  TRefHolder<TDomain> domain(NewDomain());
  std::vector<uint8_t> short_table(40, 0);
  short_table[20] = 192;  // entry 1: 192.0.0.0, port 1995
  // The port is little-endian: 0x07CB = 7 * 256 + 203 = 1995.
  short_table[36] = 0xCB;
  short_table[37] = 0x07;
  domain->SetBytes(TDomain::kBindings, short_table);
  EXPECT_EQ(domain->ProtocolAddr(1), PackIpv4(192, 0, 0, 0));
  EXPECT_EQ(domain->ProtocolPort(1), 1995);
  // A 40-byte table covers only entries 0 and 1, so entry 5 reads its default.
  EXPECT_EQ(domain->ProtocolPort(5), 993);
  // A table shorter than 220 bytes is not built on: the new one starts from the defaults.
  domain->SetProtocolPort(5, 1993);
  // Entry 1 falls back to its default 995, so the 1995 read from the short table is lost.
  EXPECT_EQ(domain->ProtocolPort(1), 995);
  EXPECT_EQ(domain->ProtocolPort(5), 1993);
}

TEST_F(DomainTest, InvalidProtocolIndexesAreRefusedWithTheAccessorsName) {
  TRefHolder<TDomain> domain(NewDomain());
  struct Case {
    std::function<void(int)> call;
    const char* message;
  } cases[] = {
      {[&](int i) { domain->IsProtocolEnabled(i); },
       "(TDomain.FGetIsProtocolEnabled) Invalid protocol index"},
      {[&](int i) { domain->SetProtocolEnabled(i, true); },
       "(TDomain.FSetIsProtocolEnabled) Invalid protocol index"},
      {[&](int i) { domain->ProtocolAddr(i); },
       "(TDomain.FGetProtocolAddr) Invalid protocol index"},
      {[&](int i) { domain->SetProtocolAddr(i, 1); },
       "(TDomain.FSetProtocolAddr) Invalid protocol index"},
      {[&](int i) { domain->ProtocolPort(i); },
       "(TDomain.FGetProtocolPort) Invalid protocol index"},
      {[&](int i) { domain->SetProtocolPort(i, 1); },
       "(TDomain.FSetProtocolPort) Invalid protocol index"},
      {[&](int i) { domain->SetProtoExListAsStr(i, ""); },
       "(TDomain.SetProtoExListAsStr) Invalid protocol index"},
  };
  for (const Case& c : cases) {
    // 11 is one past the highest valid index, 10, which the flag test below enables.
    for (int index : {11, -1}) {
      try {
        c.call(index);
        ADD_FAILURE() << c.message << " not raised for " << index;
      } catch (const Error& error) {
        EXPECT_STREQ(error.what(), c.message);
      }
    }
  }
  // Setters that throw leave the record unchanged.
  EXPECT_FALSE(domain->IsChanged());
}

TEST_F(DomainTest, ProtocolBitsShareTheFlagsWithTheSwitches) {
  TRefHolder<TDomain> domain(NewDomain());
  domain->SetFlag(TDomain::kEtrnEnabled, true);
  domain->SetProtocolEnabled(10, true);
  domain->SetProtocolEnabled(0, true);
  domain->SetProtocolEnabled(0, false);
  // Bit 28 is kEtrnEnabled, and protocol i is enabled by bit i of the same word. Clearing protocol
  // 0 after setting it leaves bit 0 at 0.
  EXPECT_EQ(domain->Flags(), 1 << 28 | 1 << 10);
  EXPECT_TRUE(domain->IsProtocolEnabled(10));
  EXPECT_FALSE(domain->IsProtocolEnabled(0));
  // Bit 31 stays clear, so the domain is no referral.
  EXPECT_FALSE(domain->IsReferral());
}

TEST_F(DomainTest, ExceptionListsAreLaidOutAfterTheOffsetTableInIndexOrder) {
  TRefHolder<TDomain> domain(NewDomain());
  domain->SetProtoExListAsStr(7, "10.0.0.1 : 25\r\n*.*.*.* : 465\r\n");
  domain->SetProtoExListAsStr(3, "1.2.3.4:110");
  // Reading normalises the text to 'addr : port' and drops the trailing CRLF.
  EXPECT_EQ(domain->ProtoExListAsStr(7), "10.0.0.1 : 25\r\n*.*.*.* : 465");
  EXPECT_EQ(domain->ProtoExList(3), (std::vector<TAddressPort>{{PackIpv4(1, 2, 3, 4), 110}}));
  EXPECT_TRUE(domain->ProtoExList(4).empty());
  EXPECT_TRUE(domain->ProtoExList(8).empty());

  std::vector<uint8_t> value = domain->GetBytes(TDomain::kExceptionLists);
  // Count 8, eight offsets, list 3 (one entry), list 7 (two entries).
  ASSERT_EQ(value.size(), 4u + 32u + 24u + 44u);
  EXPECT_EQ(LoadLe32(value.data()), 8u);
  EXPECT_EQ(LoadLe32(value.data() + 4 + 4 * 3), 36u);
  EXPECT_EQ(LoadLe32(value.data() + 4 + 4 * 7), 60u);
  EXPECT_EQ(LoadLe32(value.data() + 4 + 4 * 0), 0u);
  EXPECT_EQ(LoadLe32(value.data() + 60), 2u);

  // Emptying the highest list shortens the offset table.
  domain->SetProtoExList(7, {});
  value = domain->GetBytes(TDomain::kExceptionLists);
  // The count becomes the highest non-empty index plus 1: 3 + 1 = 4.
  EXPECT_EQ(LoadLe32(value.data()), 4u);
  EXPECT_EQ(value.size(), 4u + 16u + 24u);
  EXPECT_EQ(domain->ProtoExListAsStr(3), "1.2.3.4 : 110");
  domain->SetProtoExList(3, {});
  // With every list empty, only a zero count is left.
  EXPECT_EQ(domain->GetBytes(TDomain::kExceptionLists), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(DomainTest, DamagedExceptionListsReadAsEmpty) {
  // Each case is damaged differently: five offsets promised but absent, an offset of 200 in an
  // 8-byte value, an entry count running past the end, and a count of 0xFFFFFFFF. None of them may
  // be read past the value's end.
  struct Case {
    const char* what;
    std::vector<uint8_t> value;
  } cases[] = {
      {"count only", {5, 0, 0, 0}},
      {"offset past the end", {1, 0, 0, 0, 200, 0, 0, 0}},
      {"entries past the end", {1, 0, 0, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"huge count", {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  TRefHolder<TDomain> domain(NewDomain());
  for (const Case& c : cases) {
    domain->SetBytes(TDomain::kExceptionLists, c.value);
    EXPECT_TRUE(domain->ProtoExList(0).empty()) << c.what;
    EXPECT_EQ(domain->ProtoExListAsStr(0), "") << c.what;
    // A rebuild from a damaged value keeps nothing of it.
    domain->SetProtoExList(1, {{1, 2}});
    EXPECT_EQ(domain->ProtoExList(1), (std::vector<TAddressPort>{{1, 2}})) << c.what;
  }
}

TEST_F(DomainTest, ExceptionListTextIsChecked) {
  TRefHolder<TDomain> domain(NewDomain());
  // Each text is rejected: a missing port, octet 256, three octets, a lone '*', port 65536, a port
  // that is no number, and five octets.
  for (const char* text : {"10.0.0.1", "10.0.0.256 : 25", "10.0.0 : 25", "* : 25",
                           "10.0.0.1 : 65536", "10.0.0.1 : x", "1.2.3.4.5 : 1"}) {
    EXPECT_THROW(domain->SetProtoExListAsStr(0, text), Error) << text;
  }
  // Text is checked before anything is written, so a refusal leaves no change.
  EXPECT_FALSE(domain->IsChanged());
}

TEST_F(DomainTest, ReferralsThatDoNotResolveAreReported) {
  // The target differs only in case, so it still counts as the domain itself.
  StoreReferral("self.test", "SELF.test");
  StoreReferral("a.test", "b.test");
  StoreReferral("b.test", "a.test");
  StoreReferral("lost.test", "nowhere.test");
  struct Case {
    const char* domain;
    const char* message;
  } cases[] = {
      {"self.test", "Referral loop for domain 'self.test'"},
      {"a.test", "Referral loop for domain 'a.test'"},
      {"lost.test", "Referral unresolvable for domain 'lost.test'"},
  };
  for (const Case& c : cases) {
    hooks_.Errors().clear();
    TRefHolder<TDomain> domain(domains_->Find(c.domain));
    ASSERT_TRUE(domain);
    EXPECT_EQ(domain->OpenUsers(), nullptr);
    // A failed referral yields no users set and exactly one reported error, with the text that
    // ReferralMessage gives.
    EXPECT_EQ(hooks_.Errors(), std::vector<std::string>{c.message});
  }
}

TEST_F(DomainTest, AReferralChainLeadsToTheUsersOfItsEnd) {
  ASSERT_TRUE(Store(*domains_, DomainBlock("real.test", kDefaultDriverGuid)));
  StoreReferral("first.test", "second.test");
  // The end is named in another case, which the lookup still finds.
  StoreReferral("second.test", "REAL.TEST");
  TRefHolder<TDomain> first(domains_->Find("first.test"));
  TRefHolder<TUsers> users(first->OpenUsers());
  ASSERT_TRUE(users);
  ASSERT_NE(users->Parent(), nullptr);
  // Users opened through the first link belong to the end of the chain, so records stored there
  // land in real.test.
  EXPECT_EQ(static_cast<TDomain*>(users->Parent())->Name(), "real.test");
  ASSERT_TRUE(Store(*users, TBlockBuilder().Str(TUser::kName, "bob")));

  TRefHolder<TDomain> real(domains_->Find("real.test"));
  TRefHolder<TUsers> real_users(real->OpenUsers());
  EXPECT_TRUE(real_users->Exists("bob"));
  EXPECT_TRUE(hooks_.Errors().empty());
}

TEST(ReferralMessage, NamesTheKindAndTheRecord) {
  struct Case {
    TReferralKind kind;
    int result;
    const char* message;
  } cases[] = {
      {TReferralKind::kDomain, 3, "Referral syntax error for domain 'n'"},
      {TReferralKind::kDomain, 7, "Unknown result from 'GetDomainByReferral' for domain 'n'"},
      {TReferralKind::kUser, 1, "Referral unresolvable  for user 'n'"},
      {TReferralKind::kUser, 2, "Referral loop for user 'n'"},
      {TReferralKind::kUser, 0, "Unknown result from 'GetUserByReferral' for user 'n'"},
      {TReferralKind::kFolder, 1, "Referral unresolvable  for folder 'n'"},
      {TReferralKind::kFolder, 3, "Referral syntax error for folder 'n'"},
      {TReferralKind::kFolder, -1, "Unknown result from 'GetFolderByReferral' for folder 'n'"},
  };
  // Codes 1 to 3 pick the kind of failure, and 0, -1 and 7 all fall into the unknown text. The
  // texts are matched character for character.
  for (const Case& c : cases) EXPECT_EQ(ReferralMessage(c.kind, c.result, "n"), c.message);
}

TEST_F(DomainTest, ADomainWhoseUsersLiveElsewhereGetsTheKeyOfItsUsers) {
  const std::vector<uint8_t> block = DomainBlock("n.test", kSecondDriverGuid).Build();
  TRefHolder<TDomain> domain(domains_->Insert(block.data()));
  ASSERT_TRUE(domain);
  // A domain inserted with its users on the second driver gets the users key from that driver, and
  // its users set opens there.
  EXPECT_EQ(domain->GetStr(TDomain::kUsersParams), "key-3-1");
  TRefHolder<TUsers> users(domain->OpenUsers());
  ASSERT_TRUE(users);
  EXPECT_EQ(users->Driver(), second_);

  // With the users in the domain's own driver nothing more happens.
  const std::vector<uint8_t> local = DomainBlock("local.test", kDefaultDriverGuid).Build();
  TRefHolder<TDomain> local_domain(domains_->Insert(local.data()));
  ASSERT_TRUE(local_domain);
  // With the users on the domain's own driver, no kUsersParams field is written at all.
  EXPECT_EQ(local_domain->GetField(TDomain::kUsersParams), nullptr);
}

TEST_F(DomainTest, AFailedUsersKeyLeavesNoDomainBehind) {
  ASSERT_TRUE(Store(*domains_, DomainBlock("old.test", kDefaultDriverGuid)));
  for (const char* failing : {"GetNewKey", "UpdateRecord"}) {
    fake_.Fail(failing);
    fake_.TakeCalls();
    const std::vector<uint8_t> block = DomainBlock("n.test", kSecondDriverGuid).Build();
    // A failing GetNewKey or UpdateRecord makes Insert return null after deleting the new domain
    // again. Only old.test and the domain set's handle remain.
    EXPECT_EQ(domains_->Insert(block.data()), nullptr) << failing;
    EXPECT_NE(fake_.TakeCalls().find("DeleteRecord n.test"), std::string::npos) << failing;
    EXPECT_EQ(fake_.RecordTotal(kDomains), 1) << failing;
    EXPECT_FALSE(domains_->Exists("n.test")) << failing;
    EXPECT_EQ(fake_.LiveHandles(), 1) << failing;  // the domain set only
    fake_.Fail(failing, false);
  }
}

TEST_F(DomainTest, ClearingDomainsClearsTheirUsersFirst) {
  for (const char* name : {"a.test", "b.test"}) {
    ASSERT_TRUE(Store(*domains_, DomainBlock(name, kDefaultDriverGuid)));
    TRefHolder<TDomain> domain(domains_->Find(name));
    TRefHolder<TUsers> users(domain->OpenUsers());
    ASSERT_TRUE(Store(*users, TBlockBuilder().Str(TUser::kName, "u1")));
    ASSERT_TRUE(Store(*users, TBlockBuilder().Str(TUser::kName, "u2")));
  }
  StoreReferral("r.test", "missing.test");
  EXPECT_EQ(fake_.RecordTotal(kUsers), 4);
  domains_->Clear();
  // Clear removes every user of each domain (4 to 0) along with the domains themselves.
  EXPECT_EQ(fake_.RecordTotal(kUsers), 0);
  EXPECT_EQ(domains_->RecordCount(), 0);
  // The referral domain was skipped rather than reported.
  EXPECT_TRUE(hooks_.Errors().empty());
}

}  // namespace
}  // namespace quillon
