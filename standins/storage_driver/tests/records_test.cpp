// Reading, inserting, updating and deleting records of the data sets opened from the registry.
#include "standins/storage_driver/tests/driver_fixture.h"

namespace quillon::sqldrv::testing {
namespace {

// One top-level data set: a record keyed as that type keys it, and a text field to change.
struct KeyedCase {
  int32_t type;
  bool number_key;  // tag 1 number, else a name in key_tag
  uint32_t key_tag;
  uint32_t text_tag;
};

std::ostream& operator<<(std::ostream& out, const KeyedCase& c) {
  return out << "type " << c.type;
}

class KeyedSetTest : public DriverTest, public ::testing::WithParamInterface<KeyedCase> {
 protected:
  std::vector<uint8_t> Record(const std::string& name, int32_t number, const std::string& text) {
    const KeyedCase& c = GetParam();
    Block block;
    if (c.number_key) {
      block.Int(1, number);
    } else {
      block.Str(c.key_tag, name);
      if (c.type == kGroups) block.Int(1, number);
    }
    return block.Str(c.text_tag, text).Build();
  }
  // The key as the console passes it: the number, or the name in another case than stored.
  std::vector<uint8_t> Key(const std::string& name, int32_t number) {
    if (GetParam().number_key) return CountedInt(number);
    std::string other = name;
    for (char& ch : other) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return CountedText(other);
  }
};

TEST_P(KeyedSetTest, InsertFindUpdateDelete) {
  const KeyedCase& c = GetParam();
  QHandle set = Open(c.type);
  ASSERT_NE(set, 0);
  EXPECT_EQ(ops().GetDataSetType(set), c.type);

  QHandle inserted = Insert(set, Record("first.example", 7, "one"));
  ASSERT_NE(inserted, 0);
  EXPECT_EQ(Text(inserted, static_cast<int32_t>(c.text_tag)), "one");
  Insert(set, Record("second.example", 8, "two"));
  EXPECT_EQ(ops().GetRecordCount(set), 2);

  QHandle found = Find(set, Key("first.example", 7));
  ASSERT_NE(found, 0);
  EXPECT_NE(found, inserted) << "every returned record gets its own handle";
  EXPECT_EQ(Text(found, static_cast<int32_t>(c.text_tag)), "one");

  // The same key again is refused and reported; the stored record stays.
  QHandle refused = 99;
  // "FIRST.example" differs from the stored name only in case, so for name-keyed sets this tests
  // that uniqueness ignores case; for number-keyed sets the clash is on the number 7.
  EXPECT_NE(ops().InsertRecord(set, Record("FIRST.example", 7, "dup").data(), &refused), 0);
  EXPECT_EQ(refused, 0);
  EXPECT_TRUE(Logged("duplicate key") || Logged("is taken"));
  EXPECT_EQ(ops().GetRecordCount(set), 2);

  std::vector<uint8_t> changes = Block().Str(c.text_tag, "changed").Build();
  EXPECT_EQ(ops().UpdateRecord(set, changes.data(), Key("first.example", 7).data()), 0);
  QHandle updated = Find(set, Key("first.example", 7));
  EXPECT_EQ(Text(updated, static_cast<int32_t>(c.text_tag)), "changed");
  if (!c.number_key) {
    // The stored name keeps its own case; the upper-case key used to find the record is not
    // written over it.
    EXPECT_EQ(Text(updated, static_cast<int32_t>(c.key_tag)), "first.example");
  }
  // The handle read before the update keeps what it read.
  EXPECT_EQ(Text(found, static_cast<int32_t>(c.text_tag)), "one");

  EXPECT_NE(ops().DeleteRecord(set, Key("first.example", 7).data()), 0);
  EXPECT_EQ(Find(set, Key("first.example", 7)), 0);
  EXPECT_EQ(ops().DeleteRecord(set, Key("first.example", 7).data()), 0);
  EXPECT_EQ(ops().GetRecordCount(set), 1);
}

// kGroups is the only case whose name key is not tag 1, because its records also carry a number in
// tag 1 (see Record).
INSTANTIATE_TEST_SUITE_P(
    TopLevelSets, KeyedSetTest,
    ::testing::Values(KeyedCase{kDomains, false, 1, 2}, KeyedCase{kGroups, false, 2, 3},
                      KeyedCase{kIpHostRules, true, 1, 2}, KeyedCase{kAddressRules, true, 1, 9},
                      KeyedCase{kIpBlackList, false, 1, 3}, KeyedCase{kHostBlackList, false, 1, 3},
                      KeyedCase{kAddrBlackList, false, 1, 3}, KeyedCase{kSchedules, true, 1, 2},
                      KeyedCase{kEtrnAtrns, true, 1, 3}, KeyedCase{kIpWhiteList, false, 1, 3},
                      KeyedCase{kHostWhiteList, false, 1, 3},
                      KeyedCase{kAddrWhiteList, false, 1, 3}, KeyedCase{kRemotePops, true, 1, 2}));

TEST_F(DriverTest, TypesOfOtherDriversAreNotServed) {
  // Open is expected to return 0 for each of these types, and a log line naming the refusal is
  // checked once after the loop.
  for (int32_t type : {0, 11, 15, 16, 26, 27, 33, -1}) {
    EXPECT_EQ(Open(type), 0) << type;
  }
  EXPECT_TRUE(Logged("is not served by this driver"));
}

TEST_F(DriverTest, WalkFollowsInsertionOrderWithFreshHandles) {
  QHandle set = Open(kDomains);
  for (const char* name : {"b.test", "a.test", "c.test"}) Insert(set, Block().Str(1, name).Build());
  // Names come back in insertion order (b, a, c), not sorted by key.
  EXPECT_EQ(Names(set, 1), (std::vector<std::string>{"b.test", "a.test", "c.test"}));

  QHandle first = ops().NextRecord(set, 0);
  QHandle again = ops().NextRecord(set, 0);
  // Two walks started from 0 reach the same first record but each gets its own handle.
  EXPECT_NE(first, again);
  // A record handle stays valid while others are freed around it.
  ops().FreeHandle(again);
  EXPECT_EQ(Text(first, 1), "b.test");
  // The length is one item: an 8-byte item header plus the 6 bytes of "b.test", which gives 14.
  EXPECT_EQ(ops().GetRecordLength(first), static_cast<int32_t>(8 + 6));
  const uint8_t* block = ops().GetRecord(first);
  ASSERT_NE(block, nullptr);
  // The first 32-bit word of the block returned by GetRecord holds that same length, 14.
  EXPECT_EQ(LoadLe32(block), 14u);
}

TEST_F(DriverTest, UpdateMergesChangesAndGuardsTheKey) {
  QHandle users = Open(kUsers, "DOMAIN-1");
  Insert(users, Block().Str(1, "ann").Str(2, "comment").Int(11, 32).Build());
  Insert(users, Block().Str(1, "bob").Build());

  // Renaming onto another record's name is refused; nothing changes.
  std::vector<uint8_t> clash = Block().Str(1, "BOB").Str(2, "lost").Build();
  EXPECT_NE(ops().UpdateRecord(users, clash.data(), CountedText("ann").data()), 0);
  EXPECT_TRUE(Logged("duplicate key 'BOB'"));
  EXPECT_EQ(Text(Find(users, CountedText("ann")), 2), "comment");

  // Renaming to a free name moves the key; untouched fields stay.
  std::vector<uint8_t> rename = Block().Str(1, "anna").Str(6, "Anna A.").Build();
  // The record is found as "ANN", so lookup ignores case. Fields 2 and 11 are not in the change
  // block, so they keep their values, while field 6 is added.
  EXPECT_EQ(ops().UpdateRecord(users, rename.data(), CountedText("ANN").data()), 0);
  EXPECT_EQ(Find(users, CountedText("ann")), 0);
  QHandle anna = Find(users, CountedText("anna"));
  EXPECT_EQ(Text(anna, 2), "comment");
  EXPECT_EQ(Number(anna, 11), 32);
  EXPECT_EQ(Text(anna, 6), "Anna A.");

  std::vector<uint8_t> empty_name = Block().Str(1, "").Build();
  // A change that empties the key field is refused just as an insert without a name is.
  EXPECT_NE(ops().UpdateRecord(users, empty_name.data(), CountedText("anna").data()), 0);
  std::vector<uint8_t> any = Block().Str(2, "x").Build();
  EXPECT_NE(ops().UpdateRecord(users, any.data(), CountedText("nobody").data()), 0);
  EXPECT_TRUE(Logged("no record has the key 'nobody'"));
}

TEST_F(DriverTest, NumbersAreAssignedAndOffered) {
  QHandle groups = Open(kGroups);
  // GetNewKey gives max + 1 as a 4-byte counted value; 1 for an empty set.
  const uint8_t* key = ops().GetNewKey(kGroups, nullptr);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(LoadLe32(key), 4u);
  EXPECT_EQ(CountedToInt(key), 1);

  Insert(groups, Block().Int(1, 5).Str(2, "admins").Build());
  // Tag 1 is left out, so the driver assigns max + 1 = 5 + 1 = 6.
  QHandle staff = Insert(groups, Block().Str(2, "staff").Build());
  EXPECT_EQ(Number(staff, 1), 6) << "a group without a number gets the next one";
  EXPECT_EQ(CountedToInt(ops().GetNewKey(kGroups, nullptr)), 7);

  // Numbers stay unique too.
  QHandle refused = 0;
  // The name "other" is free, but the number 5 already belongs to "admins", so the insert is
  // refused.
  EXPECT_NE(ops().InsertRecord(groups, Block().Int(1, 5).Str(2, "other").Build().data(), &refused),
            0);
  EXPECT_TRUE(Logged("the number 5 is taken"));

  QHandle rules = Open(kIpHostRules);
  Insert(rules, Block().Int(1, 41).Str(2, "10.*").Build());
  EXPECT_EQ(CountedToInt(ops().GetNewKey(kIpHostRules, nullptr)), 42);
  // Name-keyed and keyless types get no offered key, and neither does 15, one of the types Open
  // refuses above.
  EXPECT_EQ(ops().GetNewKey(kDomains, nullptr), nullptr);
  EXPECT_EQ(ops().GetNewKey(kMsgAudits, nullptr), nullptr);
  EXPECT_EQ(ops().GetNewKey(15, nullptr), nullptr);
}

// Both identical inserts are stored because audits have no key. For the same reason Find by the
// number 77 returns 0, and DeleteRecord removes nothing and returns 0.
TEST_F(DriverTest, AuditsHaveNoKey) {
  QHandle audits = Open(kMsgAudits);
  for (int i = 0; i < 2; ++i)
    Insert(audits, Block().Int64(2, 77).Int(3, 100).Str(4, "a@x.test").Build());
  EXPECT_EQ(ops().GetRecordCount(audits), 2);
  EXPECT_EQ(Find(audits, CountedInt64(77)), 0);
  EXPECT_EQ(ops().DeleteRecord(audits, CountedInt64(77).data()), 0);
}

TEST_F(DriverTest, ClearDataSetEmptiesOnlyThatSet) {
  QHandle patterns = Open(kIpBlackList);
  QHandle white = Open(kIpWhiteList);
  Insert(patterns, Block().Str(1, "10.0.0.*").Build());
  Insert(patterns, Block().Str(1, "10.0.1.*").Build());
  Insert(white, Block().Str(1, "10.0.0.*").Build());
  ops().ClearDataSet(patterns);
  EXPECT_EQ(ops().GetRecordCount(patterns), 0);
  // On an emptied set, a walk from the start ends at once.
  EXPECT_EQ(ops().NextRecord(patterns, 0), 0);
  EXPECT_EQ(ops().GetRecordCount(white), 1);
  // The cleared set takes the same keys again.
  Insert(patterns, Block().Str(1, "10.0.0.*").Build());
}

}  // namespace
}  // namespace quillon::sqldrv::testing
