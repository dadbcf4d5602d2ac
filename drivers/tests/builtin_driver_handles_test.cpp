#include <gtest/gtest.h>

#include <string>

#include "drivers/tests/builtin_test_support.h"

namespace quillon::testing {
namespace {

// Every operation given a handle that is not a live one of the right kind gives its neutral
// result and changes nothing.
class BadHandlesTest : public BuiltinDriverTest {};

TEST_F(BadHandlesTest, GiveNeutralResults) {
  WriteFile(Path("Server.ini"), "[A]\r\nk=v\r\n");
  const QHandle sections = Open(kOptionSections);
  ops_.OnBeginWrite(sections);
  const QHandle record = Find(sections, "A");
  ASSERT_NE(record, 0);
  const QHandle freed_set = Open(kGlobalAdmins);
  ops_.FreeHandle(freed_set);
  int on_stack = 0;

  const struct {
    const char* what;
    QHandle set;     // passed where a data set is expected
    QHandle record;  // passed where a record is expected
  } cases[] = {
      {"zero", 0, 0},
      {"unknown pointer", reinterpret_cast<QHandle>(&on_stack),
       reinterpret_cast<QHandle>(&on_stack)},
      {"freed set", freed_set, freed_set},
      {"the other kind", record, sections},
  };
  const auto key = StrToCounted("A");
  const auto block = Block({{1, "B"}});
  const auto item = StrToItem(1, "A");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ops_.GetDataSetType(c.set), 0);
    EXPECT_EQ(ops_.GetDataSetUID(c.set), nullptr);
    EXPECT_EQ(ops_.GetRecordCount(c.set), 0);
    EXPECT_EQ(ops_.GetRecordHandle(c.set, key.data()), 0);
    EXPECT_EQ(ops_.NextRecord(c.set, 0), 0);
    // Record 0 asks for the first record, which is no bad handle.
    if (c.record != 0) {
      EXPECT_EQ(ops_.NextRecord(sections, c.record), 0);
    }
    EXPECT_EQ(ops_.GetField(c.record, 1), nullptr);
    EXPECT_EQ(ops_.GetRecord(c.record), nullptr);
    EXPECT_EQ(ops_.GetFieldLength(c.record, 1), 0);
    EXPECT_EQ(ops_.GetRecordLength(c.record), 0);
    EXPECT_EQ(ops_.GetFieldPosition(c.record, 4), -1);
    ops_.SetFieldPosition(c.record, 4, 10);
    char buffer[4];
    EXPECT_EQ(ops_.ReadFieldData(c.record, 4, 4, buffer), 0);
    QHandle made = 7;
    EXPECT_EQ(ops_.InsertRecord(c.set, block.data(), &made), -1);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(ops_.UpdateRecord(c.set, block.data(), key.data()), -1);
    EXPECT_EQ(ops_.DeleteRecord(c.set, key.data()), 0);
    EXPECT_EQ(ops_.CountByValue(c.set, item.data(), 0), 0);
    ops_.OnBeginRead(c.set);
    ops_.OnEndRead(c.set);
    ops_.OnBeginWrite(c.set);
    ops_.OnEndWrite(c.set);
    // A key set needs a live section record at the head of the chain.
    EXPECT_EQ(OpenKeys(c.record), 0);
  }
  // A second free is ignored.
  ops_.FreeHandle(freed_set);
  EXPECT_EQ(ops_.GetRecordCount(sections), 1);
  EXPECT_EQ(Text(record, 1), "A");
  ops_.OnEndWrite(sections);
  ops_.FreeHandle(record);
  ops_.FreeHandle(sections);
}

TEST_F(BadHandlesTest, UnservedTypesAndChainsGiveNoSet) {
  for (const int32_t type : {0, 1, 3, 14, 17, 28, 32, 33, -1}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(Open(type), 0);
  }
  const TParentChain empty{0, nullptr};
  EXPECT_EQ(ops_.GetDataSetHandle(kOptionKeys, nullptr, nullptr), 0);
  EXPECT_EQ(ops_.GetDataSetHandle(kOptionKeys, nullptr, &empty), 0);
  const TParentChain dangling{1, nullptr};
  EXPECT_EQ(ops_.GetDataSetHandle(kOptionKeys, nullptr, &dangling), 0);
}

TEST_F(BadHandlesTest, OperationsWithoutEffectGiveFixedAnswers) {
  const uint8_t* key = ops_.GetNewKey(kGlobalAdmins, nullptr);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(LoadLe32(key), 0u);
  EXPECT_EQ(LoadLe32(ops_.GetExistKey(kGlobalAdmins, nullptr, nullptr)), 0u);
  const QHandle admins = Open(kGlobalAdmins);
  EXPECT_EQ(ops_.DoSpecial(admins, kSpecialIsCorrupted, 0), 0);
  EXPECT_EQ(ops_.WriteFieldData(admins, 1, 1, "x"), 0);
  EXPECT_EQ(ops_.NextRecordByValue(admins, 0, 0, StrToItem(1, "a").data()), 0);
  ops_.ClearDataSet(admins);
  ops_.FreeHandle(admins);
}

// Finalize frees what the caller left open; handles freed afterwards are ignored.
TEST_F(BadHandlesTest, FinalizeFreesLiveHandles) {
  const QHandle sections = Open(kOptionSections);
  EXPECT_EQ(ops_.Finalize(), -1);
  EXPECT_EQ(ops_.GetDataSetType(sections), 0);
  ops_.FreeHandle(sections);
  EXPECT_EQ(ops_.Initialize(nullptr, nullptr), -1);
}

}  // namespace
}  // namespace quillon::testing
