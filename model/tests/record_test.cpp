/*
 * Tests TDomain records over the fake driver. They cover fields that are absent, empty or changed,
 * changes that wait in the record until the set's Update stores them, typed reads that refuse
 * fields of the wrong length, a record that keeps its set's driver handles open, and large fields
 * that move through the driver in pieces. Each test starts from a domain set with one stored
 * record, "a.test", whose description is "old" and whose type is 2. The fake driver's call log is
 * empty at the start.
 */
#include "model/custom_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/counted_value.h"
#include "foundation/stream.h"
#include "model/domain.h"
#include "model/tests/model_fixture.h"

namespace quillon {
namespace {

using testing::ModelTest;

class RecordTest : public ModelTest {
 protected:
  void SetUp() override {
    domains_.reset(OpenDomains(drivers_));
    ASSERT_TRUE(domains_);
    // Tag 1 holds the name, tag 2 the description and tag 13 the type, as the reads in the tests
    // below show.
    ASSERT_TRUE(Store(*domains_, TBlockBuilder().Str(1, "a.test").Str(2, "old").Int(13, 2)));
    // Draining the log here means each test sees only the driver calls it makes itself.
    fake_.TakeCalls();
  }
  void TearDown() override {
    domains_.reset();
    ModelTest::TearDown();
  }

  TRefHolder<TDomains> domains_;
};

TEST_F(RecordTest, ANewRecordHasNoFieldsUntilOneIsSet) {
  TRefHolder<TDomain> domain(domains_->NewRecord());
  // A record made by NewRecord has handle 0 until a set stores it.
  EXPECT_EQ(domain->Handle(), 0);
  for (uint32_t tag : {0u, 1u, 2u, 3u, 13u, 100u}) {
    EXPECT_EQ(domain->GetField(tag), nullptr) << tag;
  }
  EXPECT_EQ(CountedLength(domain->ChangesBlock()), 0u);

  // An empty string still creates the field: GetField gives a non-null field of length 0, which
  // differs from an absent field.
  domain->SetFieldStr(2, "");
  ASSERT_NE(domain->GetField(2), nullptr);
  EXPECT_EQ(CountedLength(domain->GetField(2)), 0u);
  EXPECT_EQ(domain->GetField(1), nullptr);
}

TEST_F(RecordTest, ChangesStayInTheRecordUntilTheSetStoresThem) {
  TRefHolder<TDomain> domain(domains_->Find("a.test"));
  ASSERT_TRUE(domain);
  EXPECT_FALSE(domain->IsChanged());
  domain->SetFieldStr(2, "new");

  // The changed field comes from Changes, the others from the snapshot of the driver's record.
  EXPECT_EQ(domain->Description(), "new");
  EXPECT_EQ(domain->Name(), "a.test");
  EXPECT_EQ(domain->DomainType(), 2);
  ASSERT_NE(domain->Changes(), nullptr);
  const uint8_t* changes = domain->ChangesBlock();
  // The changes block has one item: 8 bytes around it plus the 3 bytes of "new", 11 in all.
  EXPECT_EQ(CountedLength(changes), 8u + 3u);  // exactly one item
  // Tag 2 is the first and only item, at position 0.
  EXPECT_EQ(domain->Changes()->FindTag(2), 0);

  {
    // A second Find reads the driver's record, so the first record's change stays invisible to it.
    TRefHolder<TDomain> unchanged(domains_->Find("a.test"));
    EXPECT_EQ(unchanged->Description(), "old");
  }
  // Update stores the changes block under the record's name, so the next Find sees "new" and keeps
  // the other fields.
  ASSERT_TRUE(domains_->Update(changes, "a.test"));
  TRefHolder<TDomain> stored(domains_->Find("a.test"));
  EXPECT_EQ(stored->Description(), "new");
  EXPECT_EQ(stored->DomainType(), 2);
}

TEST_F(RecordTest, TypedReadsCheckTheStoredLength) {
  TRefHolder<TDomain> domain(domains_->NewRecord());
  // A 15-byte buffer is too short for both typed fields set from it below.
  const uint8_t fifteen[15] = {1};
  domain->SetField(TDomain::kUsersDriver, 15, fifteen);
  domain->SetField(TDomain::kDomainType, 2, fifteen);
  // A GUID field needs 16 bytes, so 15 stored bytes give no value and GetGuid falls back to the
  // default it is given.
  EXPECT_FALSE(domain->UsersDriverGuid().has_value());
  EXPECT_EQ(domain->GetGuid(TDomain::kUsersDriver, kDefaultDriverGuid), kDefaultDriverGuid);
  // A two-byte type field is no 32-bit integer, so DomainType reads 0.
  EXPECT_EQ(domain->DomainType(), 0);

  domain->SetUsersDriverGuid(kBuiltinDriverGuid);
  EXPECT_EQ(domain->UsersDriverGuid(), kBuiltinDriverGuid);
  domain->SetFlags(0);
  domain->SetFlag(TDomain::kReferral, true);
  EXPECT_TRUE(domain->IsReferral());
  // SetFlags(0) clears every bit first, so after SetFlag only the referral bit is left, which this
  // test expects as bit 31.
  EXPECT_EQ(static_cast<uint32_t>(domain->Flags()), 0x80000000u);
}

TEST_F(RecordTest, ARecordKeepsItsSetAliveAndReturnsItsHandle) {
  TRefHolder<TDomain> domain(domains_->Find("a.test"));
  // This drops only the test's reference; the record still holds the set.
  domains_.reset();
  // The set is still there for the record.
  EXPECT_EQ(domain->Name(), "a.test");
  // Two driver handles stay open while the record lives, and both close when it goes.
  EXPECT_EQ(fake_.LiveHandles(), 2);
  domain.reset();
  EXPECT_EQ(fake_.LiveHandles(), 0);
}

// 2500 bytes split into 1024 + 1024 + 452, each piece a WriteFieldData call between
// BeginFieldUpdate and EndFieldUpdate.
TEST_F(RecordTest, StreamsGoToTheDriverInPiecesOfAtMost1024Bytes) {
  TRefHolder<TDomain> domain(domains_->Find("a.test"));
  TMemoryStream content;
  std::string text(2500, 'x');
  content.Write(text.data(), static_cast<int64_t>(text.size()));
  fake_.TakeCalls();
  EXPECT_TRUE(domain->LoadFieldFromStream(40, content));
  EXPECT_EQ(fake_.TakeCalls(),
            "OnBeginWrite\nBeginFieldUpdate 40\nWriteFieldData 1024\nWriteFieldData 1024\n"
            "WriteFieldData 452\nEndFieldUpdate 40\nOnEndWrite\n");
  EXPECT_EQ(domain->ReadLargeField(40), text);

  // A driver that takes fewer bytes than sent stops the upload, which still ends the update.
  fake_.Fail("WriteFieldData");
  fake_.TakeCalls();
  EXPECT_FALSE(domain->LoadFieldFromStream(40, content));
  EXPECT_EQ(fake_.TakeCalls(),
            "OnBeginWrite\nBeginFieldUpdate 40\nWriteFieldData 1024\nEndFieldUpdate 40\n"
            "OnEndWrite\n");
  // The failure setting stays on, so a plain WriteLargeField also returns false.
  EXPECT_FALSE(domain->WriteLargeField(40, "abcd"));
}

TEST_F(RecordTest, AShortLargeFieldReadGivesTheEmptyText) {
  TRefHolder<TDomain> domain(domains_->Find("a.test"));
  ASSERT_TRUE(domain->WriteLargeField(41, "large value"));
  // 11 is the length of "large value".
  EXPECT_EQ(domain->LargeFieldLength(41), 11);
  EXPECT_EQ(domain->ReadLargeField(41), "large value");
  // A read that comes back short gives the empty string, not the part that was read.
  fake_.Fail("ReadFieldData");
  EXPECT_EQ(domain->ReadLargeField(41), "");
  // A new record has nothing stored.
  TRefHolder<TDomain> fresh(domains_->NewRecord());
  // A new record has handle 0 and nothing stored, so the read is empty too.
  EXPECT_EQ(fresh->ReadLargeField(41), "");
}

}  // namespace
}  // namespace quillon
