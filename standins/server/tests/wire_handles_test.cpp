// The session's table of wire handles.
#include <gtest/gtest.h>

#include "standins/server/wire_handles.h"

namespace quillon::server {
namespace {

// Gives the entry a made-up non-null holder that the table only stores, so a found or taken entry
// differs from the empty entry, whose holder is nullptr.
TWireEntry Entry(QHandle handle, bool is_set = true) {
  TWireEntry entry;
  entry.holder = reinterpret_cast<TDrvHolder*>(0x10);
  entry.handle = handle;
  entry.is_set = is_set;
  return entry;
}

TEST(WireHandleTable, NumbersStartAtOneAndAreNeverReused) {
  TWireHandleTable table(10);
  EXPECT_EQ(table.Add(Entry(100)), 1u);
  EXPECT_EQ(table.Add(Entry(200)), 2u);
  EXPECT_EQ(table.Take(1).handle, 100);
  // A freed number is not handed out again, so a stale number from the console finds nothing.
  EXPECT_EQ(table.Add(Entry(300)), 3u);
  EXPECT_EQ(table.Find(1), nullptr);
  ASSERT_NE(table.Find(3), nullptr);
  EXPECT_EQ(table.Find(3)->handle, 300);
}

TEST(WireHandleTable, UnknownNumbersFindNothing) {
  TWireHandleTable table(10);
  table.Add(Entry(100));
  // 0 is never handed out, 2 has not been handed out yet, and 0xFFFFFFFF is far beyond the one
  // number given.
  for (uint32_t wire : {0u, 2u, 0xFFFFFFFFu}) {
    EXPECT_EQ(table.Find(wire), nullptr) << wire;
    // Taking an unknown number returns the empty entry and must leave the live entry in place,
    // which the count below checks.
    EXPECT_EQ(table.Take(wire).holder, nullptr) << wire;
  }
  EXPECT_EQ(table.Count(), 1u);
}

TEST(WireHandleTable, AFullTableRefusesNewEntries) {
  TWireHandleTable table(2);
  EXPECT_NE(table.Add(Entry(1)), 0u);
  EXPECT_NE(table.Add(Entry(2)), 0u);
  EXPECT_TRUE(table.Full());
  EXPECT_EQ(table.Add(Entry(3)), 0u);
  // The capacity limits live entries, not numbers handed out, so freeing one makes room again.
  table.Take(1);
  EXPECT_NE(table.Add(Entry(3)), 0u);
}

TEST(WireHandleTable, NewestFirstPutsRecordsBeforeTheirSets) {
  TWireHandleTable table(10);
  const uint32_t set = table.Add(Entry(1));
  const uint32_t first = table.Add(Entry(2, false));
  const uint32_t second = table.Add(Entry(3, false));
  table.Take(first);
  const uint32_t third = table.Add(Entry(4, false));
  // Serials run 1 to 4 for set, first, second and third; first is gone, so by falling serial the
  // order is third, second, set.
  EXPECT_EQ(table.NewestFirst(), (std::vector<uint32_t>{third, second, set}));
}

}  // namespace
}  // namespace quillon::server
