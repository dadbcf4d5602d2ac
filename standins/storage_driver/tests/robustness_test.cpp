// What callers may get wrong: unknown, freed or mixed-up handles, null pointers and damaged
// record blocks. Each gets a neutral result or a refusal, and nothing stored is lost.
#include "standins/storage_driver/tests/driver_fixture.h"

namespace quillon::sqldrv::testing {
namespace {

// Calls every operation that takes a data-set handle or a record handle with `handle` and
// expects the neutral result of each.
void ExpectNeutral(const TDriverOps& ops, QHandle handle) {
  // SCOPED_TRACE adds the handle under test to every failure message raised inside this call.
  SCOPED_TRACE("handle " + std::to_string(handle));
  std::vector<uint8_t> block = Block().Str(1, "x.test").Build();
  std::vector<uint8_t> key = CountedText("x.test");
  std::vector<uint8_t> item = TextItem(1, "x.test");
  QHandle out = 77;
  char buffer[8];
  uint8_t stamp[8];
  // The queries are expected to give 0 or nullptr. InsertRecord and UpdateRecord report refusal
  // with non-zero, while DeleteRecord reports "nothing removed" with 0.
  EXPECT_EQ(ops.GetDataSetType(handle), 0);
  EXPECT_EQ(ops.GetDataSetUID(handle), nullptr);
  EXPECT_EQ(ops.GetRecordCount(handle), 0);
  EXPECT_EQ(ops.GetRecordHandle(handle, key.data()), 0);
  EXPECT_EQ(ops.NextRecord(handle, 0), 0);
  EXPECT_EQ(ops.GetField(handle, 1), nullptr);
  EXPECT_EQ(ops.GetRecord(handle), nullptr);
  EXPECT_EQ(ops.GetFieldLength(handle, 1), 0);
  EXPECT_EQ(ops.GetRecordLength(handle), 0);
  EXPECT_EQ(ops.GetFieldPosition(handle, 21), 0);
  // SetFieldPosition returns nothing, so its effect is checked only through the read that follows,
  // which must still return 0 bytes.
  ops.SetFieldPosition(handle, 21, 5);
  EXPECT_EQ(ops.ReadFieldData(handle, 21, sizeof buffer, buffer), 0);
  EXPECT_NE(ops.InsertRecord(handle, block.data(), &out), 0);
  EXPECT_EQ(out, 0);
  EXPECT_NE(ops.UpdateRecord(handle, block.data(), key.data()), 0);
  EXPECT_EQ(ops.DeleteRecord(handle, key.data()), 0);
  // The void calls here are checked only by not failing and by the stored data staying intact. The
  // final FreeHandle frees an already freed handle a second time for the last two entries of the
  // list.
  ops.ClearDataSet(handle);
  ops.BeginFieldUpdate(handle, 21);
  EXPECT_EQ(ops.WriteFieldData(handle, 21, 3, "abc"), 0);
  ops.EndFieldUpdate(handle, 21);
  EXPECT_EQ(ops.NextRecordByValue(handle, 0, 0, item.data()), 0);
  EXPECT_EQ(ops.CountByValue(handle, item.data(), 0), 0);
  EXPECT_EQ(ops.DoSpecial(handle, kSpecialGetStamp, reinterpret_cast<intptr_t>(stamp)), 0);
  EXPECT_EQ(ops.DoSpecial(handle, kSpecialIsCorrupted, 0), 0);
  ops.OnBeginRead(handle);
  ops.OnEndRead(handle);
  ops.OnBeginWrite(handle);
  ops.OnEndWrite(handle);
  ops.FreeHandle(handle);
}

TEST_F(DriverTest, UnknownAndFreedHandlesGiveNeutralResults) {
  QHandle domains = Open(kDomains);
  Insert(domains, Block().Str(1, "keep.test").Build());
  QHandle freed = Open(kGroups);
  ops().FreeHandle(freed);
  QHandle freed_record = Find(domains, CountedText("keep.test"));
  ops().FreeHandle(freed_record);

  // The list holds zero, small and large numbers never handed out, a freed data-set handle and a
  // freed record handle; each is expected to behave as unknown.
  for (QHandle handle :
       {QHandle{0}, QHandle{1}, QHandle{-1}, QHandle{123456789}, freed, freed_record}) {
    ExpectNeutral(ops(), handle);
  }
  // Nothing reached the stored data.
  EXPECT_EQ(Names(domains, 1), std::vector<std::string>{"keep.test"});
}

TEST_F(DriverTest, HandlesOfTheOtherKindAreRefused) {
  QHandle domains = Open(kDomains);
  QHandle record = Insert(domains, Block().Str(1, "keep.test").Build());
  // A record handle where a data set is expected.
  EXPECT_EQ(ops().GetRecordCount(record), 0);
  EXPECT_EQ(ops().GetDataSetType(record), 0);
  QHandle out = 0;
  EXPECT_NE(ops().InsertRecord(record, Block().Str(1, "y.test").Build().data(), &out), 0);
  EXPECT_EQ(ops().NextRecord(record, 0), 0);
  // A data-set handle where a record is expected.
  EXPECT_EQ(ops().GetField(domains, 1), nullptr);
  EXPECT_EQ(ops().GetRecord(domains), nullptr);
  // A data-set handle given as the start record ends the walk instead of starting it.
  EXPECT_EQ(ops().NextRecord(domains, domains), 0);
  EXPECT_EQ(ops().GetRecordCount(domains), 1);
}

TEST_F(DriverTest, HandlesDieWithFinalize) {
  QHandle domains = Open(kDomains);
  QHandle record = Insert(domains, Block().Str(1, "keep.test").Build());
  // Once Restart has finalized the driver, the old data-set and record handles give neutral
  // results. The data itself persists: the reopened set still counts 1 record.
  Restart();
  EXPECT_EQ(ops().GetRecordCount(domains), 0);
  EXPECT_EQ(ops().GetField(record, 1), nullptr);
  // New handles never take the numbers of old ones.
  QHandle reopened = Open(kDomains);
  EXPECT_NE(reopened, domains);
  EXPECT_EQ(ops().GetRecordCount(reopened), 1);
}

TEST_F(DriverTest, NullPointersGiveNeutralResults) {
  QHandle domains = Open(kDomains);
  Insert(domains, Block().Str(1, "keep.test").Build());
  QHandle out = 5;
  EXPECT_NE(ops().InsertRecord(domains, nullptr, &out), 0);
  EXPECT_EQ(out, 0);
  // Without a place for the handle the record is still stored.
  EXPECT_EQ(ops().InsertRecord(domains, Block().Str(1, "quiet.test").Build().data(), nullptr), 0);
  EXPECT_NE(Find(domains, CountedText("quiet.test")), 0);
  EXPECT_NE(ops().UpdateRecord(domains, nullptr, CountedText("keep.test").data()), 0);
  EXPECT_NE(ops().UpdateRecord(domains, Block().Str(2, "x").Build().data(), nullptr), 0);
  EXPECT_EQ(ops().GetRecordHandle(domains, nullptr), 0);
  EXPECT_EQ(ops().DeleteRecord(domains, nullptr), 0);
  QHandle record = Find(domains, CountedText("keep.test"));
  EXPECT_EQ(ops().ReadFieldData(record, 1, 4, nullptr), 0);
  EXPECT_EQ(ops().DoSpecial(domains, kSpecialGetStamp, 0), 0);
  // A null UID and a null second argument still open the domains set.
  EXPECT_EQ(ops().GetDataSetHandle(kDomains, nullptr, nullptr) != 0, true);
  EXPECT_EQ(ops().Initialize(nullptr, nullptr), 0) << "a driver without an option file fails";
  // After the failed Initialize, the domains handle opened earlier counts 0, so the failed call
  // has also ended the old handles.
  EXPECT_EQ(ops().GetRecordCount(domains), 0);
}

// A damaged block handed to InsertRecord or UpdateRecord.
struct BadBlock {
  // name labels the case in SCOPED_TRACE; logged is a substring the refusal log must contain.
  const char* name;
  std::vector<uint8_t> block;
  const char* logged;
};

std::vector<BadBlock> BadBlocks() {
  // Build(6) writes 6 as the block's size word, so the item after it does not fit inside the
  // block.
  std::vector<uint8_t> past_end = Block().Str(1, "new.test").Build(6);
  std::vector<uint8_t> long_item = Block().Str(1, "new.test").Str(2, "comment").Build();
  StoreLe32(long_item.data() + 4 + 16 + 4, 500);  // tag 2 says 500 bytes; 7 follow
  // Three bytes are added after the first item, which is too short to hold a full item header.
  std::vector<uint8_t> half_header =
      Block().Str(1, "new.test").Bytes(std::string_view("\x02\x00\x00", 3)).Build();
  std::vector<uint8_t> too_large = Block().Str(1, "new.test").Build();
  // The size word is set close to 2^32, which is larger than the store accepts.
  StoreLe32(too_large.data(), 0xFFFFFFF0u);
  return {
      {"size word cuts an item", past_end, "runs past its size word 6"},
      {"item longer than the block", long_item, "runs past its size word"},
      {"half an item header", half_header, "runs past its size word"},
      {"size beyond the store", too_large, "beyond the store's limit"},
  };
}

TEST_F(DriverTest, MalformedBlocksAreRefusedAndLoseNothing) {
  QHandle domains = Open(kDomains);
  Insert(domains, Block().Str(1, "keep.test").Str(2, "kept").Build());
  uint64_t stamp = Stamp(domains);
  for (const BadBlock& bad : BadBlocks()) {
    SCOPED_TRACE(bad.name);
    // Clearing the log first means Logged can only match messages written by this attempt.
    LogLines().clear();
    QHandle out = 9;
    EXPECT_NE(ops().InsertRecord(domains, bad.block.data(), &out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_TRUE(Logged("InsertRecord into DOMAINS refused")) << LogLines().size();
    EXPECT_TRUE(Logged(bad.logged));
    LogLines().clear();
    // The same damaged block is also refused as an update of the existing record.
    EXPECT_NE(ops().UpdateRecord(domains, bad.block.data(), CountedText("keep.test").data()), 0);
    EXPECT_TRUE(Logged("UpdateRecord into DOMAINS refused"));
  }
  EXPECT_EQ(Names(domains, 1), std::vector<std::string>{"keep.test"});
  EXPECT_EQ(Text(Find(domains, CountedText("keep.test")), 2), "kept");
  EXPECT_EQ(Stamp(domains), stamp);
}

// Blocks that are well formed but lack what the data set keys its records by.
struct KeylessCase {
  int32_t type;
  std::vector<uint8_t> block;
  const char* logged;
};

TEST_F(DriverTest, RecordsWithoutTheirKeyAreRefused) {
  // kGroups needs tag 2 even when a number is given, and kSchedules needs a 4-byte number in tag
  // 1, so a 3-byte text there is refused.
  const KeylessCase cases[] = {
      {kDomains, Block().Str(2, "no name").Build(), "the key field (tag 1) is missing"},
      {kDomains, Block().Str(1, "").Build(), "the key field (tag 1) is empty"},
      {kGroups, Block().Int(1, 3).Build(), "the key field (tag 2) is missing"},
      {kIpHostRules, Block().Str(2, "10.*").Build(), "the key field (tag 1) is missing"},
      {kSchedules, Block().Str(1, "one").Build(), "the number (tag 1) is 3 bytes, not 4"},
      {kAcls, Block().Int(2, 1).Build(), "the key field (tag 1) is missing"},
      {kDomains, Block().Build(), "the key field (tag 1) is missing"},
      // Items after a tag-0 item do not count.
      {kDomains, Block().Raw(0, "").Str(1, "hidden.test").Build(),
       "the key field (tag 1) is missing"},
  };
  for (const KeylessCase& c : cases) {
    SCOPED_TRACE(c.logged);
    // Each case opens its type with "FOLDER-1" as the second argument to Open.
    QHandle set = Open(c.type, "FOLDER-1");
    LogLines().clear();
    QHandle out = 0;
    EXPECT_NE(ops().InsertRecord(set, c.block.data(), &out), 0);
    EXPECT_TRUE(Logged(c.logged));
    EXPECT_EQ(ops().GetRecordCount(set), 0);
  }
}

TEST_F(DriverTest, DuplicateItemsKeepTheFirst) {
  QHandle domains = Open(kDomains);
  QHandle record =
      Insert(domains, Block().Str(1, "first.test").Str(2, "a").Str(1, "second.test").Build());
  EXPECT_EQ(Text(record, 1), "first.test");
  // The record holds 8 + 10 bytes for "first.test" and 8 + 1 for "a", which is 27; the second
  // tag-1 item is dropped, so nothing can be found under "second.test".
  EXPECT_EQ(ops().GetRecordLength(record), 8 + 10 + 8 + 1);
  EXPECT_EQ(Find(domains, CountedText("second.test")), 0);
}

}  // namespace
}  // namespace quillon::sqldrv::testing
