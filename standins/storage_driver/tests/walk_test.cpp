// Walking a data set with NextRecord while it changes: the driver reads records ahead, and what it
// hands out must still be what the database holds.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "standins/storage_driver/tests/driver_fixture.h"

namespace quillon::sqldrv::testing {
namespace {

class WalkTest : public DriverTest {
 protected:
  // Patterns "p00" ... with the comment "c" + the same number, in insertion order.
  QHandle FilledSet(int count) {
    QHandle set = Open(kIpBlackList);
    for (int i = 0; i < count; ++i) {
      ops().FreeHandle(
          Insert(set, Block().Str(1, Name(i)).Str(3, "c" + Name(i).substr(1)).Build()));
    }
    return set;
  }
  static std::string Name(int i) { return (i < 10 ? "p0" : "p") + std::to_string(i); }
  // Walks on from `record` (0: from the start) to the end, freeing what it passes; pattern and
  // comment of each record.
  std::vector<std::string> Rest(QHandle set, QHandle record) {
    std::vector<std::string> seen;
    for (QHandle next = ops().NextRecord(set, record); next != 0;) {
      seen.push_back(Text(next, 1) + ":" + Text(next, 3));
      QHandle after = ops().NextRecord(set, next);
      ops().FreeHandle(next);
      next = after;
    }
    if (record != 0) ops().FreeHandle(record);
    return seen;
  }
  // Takes `steps` steps from the start; the handle of the last record reached.
  QHandle Walk(QHandle set, int steps) {
    QHandle record = 0;
    for (int i = 0; i < steps; ++i) {
      QHandle next = ops().NextRecord(set, record);
      if (record != 0) ops().FreeHandle(record);
      record = next;
    }
    return record;
  }
};

TEST_F(WalkTest, ChangesMadeDuringAWalkAreSeen) {
  QHandle set = FilledSet(100);
  QHandle fifth = Walk(set, 5);
  ASSERT_EQ(Text(fifth, 1), "p04");
  // p05 and p06 were read ahead with p04; they change under the walk.
  const std::vector<uint8_t> p05 = CountedText("p05");
  EXPECT_NE(ops().DeleteRecord(set, p05.data()), 0);
  const std::vector<uint8_t> p06 = CountedText("p06");
  EXPECT_EQ(ops().UpdateRecord(set, Block().Str(3, "changed").Build().data(), p06.data()), 0);
  ops().FreeHandle(Insert(set, Block().Str(1, "p100").Str(3, "c100").Build()));

  const std::vector<std::string> rest = Rest(set, fifth);
  ASSERT_EQ(rest.size(), 95u);
  EXPECT_EQ(rest.front(), "p06:changed");
  EXPECT_EQ(rest[1], "p07:c07");
  EXPECT_EQ(rest.back(), "p100:c100");
}

TEST_F(WalkTest, WalksOfOneHandleKeepTheirOwnPlaces) {
  QHandle set = FilledSet(60);
  QHandle a = Walk(set, 20);
  QHandle b = ops().NextRecord(set, 0);
  std::vector<std::string> seen;
  // Alternating steps of two walks over the same data-set handle.
  for (int i = 0; i < 3; ++i) {
    QHandle next_a = ops().NextRecord(set, a);
    QHandle next_b = ops().NextRecord(set, b);
    seen.push_back(Text(next_a, 1) + "/" + Text(next_b, 1));
    ops().FreeHandle(a);
    ops().FreeHandle(b);
    a = next_a;
    b = next_b;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"p20/p01", "p21/p02", "p22/p03"}));
  EXPECT_EQ(Rest(set, a).size(), 37u);
  EXPECT_EQ(Rest(set, b).size(), 56u);
}

// Another connection (another program on the same database) changes the data set between two
// operations of the walker; the next operation sees the change.
TEST_F(WalkTest, ChangesByAnotherConnectionAreSeenFromTheNextOperation) {
  QHandle set = FilledSet(40);
  ops().OnBeginRead(set);
  QHandle third = Walk(set, 3);
  ops().OnEndRead(set);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(DatabasePath().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "DELETE FROM records WHERE key = CAST('P03' AS BLOB)", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(sqlite3_changes(other), 1);
  sqlite3_close(other);

  ops().OnBeginRead(set);
  const std::vector<std::string> rest = Rest(set, third);
  ops().OnEndRead(set);
  ASSERT_EQ(rest.size(), 36u);
  EXPECT_EQ(rest.front(), "p04:c04");
}

// Freed handles stay dead when their slots serve new records.
TEST_F(WalkTest, HandlesAreNeverGivenOutTwice) {
  QHandle set = FilledSet(3);
  std::vector<QHandle> given;
  for (int round = 0; round < 3; ++round) {
    QHandle record = ops().NextRecord(set, 0);
    ASSERT_NE(record, 0);
    given.push_back(record);
    ops().FreeHandle(record);
    EXPECT_EQ(ops().GetField(record, 1), nullptr);
  }
  EXPECT_NE(given[0], given[1]);
  EXPECT_NE(given[1], given[2]);
  EXPECT_NE(given[0], given[2]);
}

}  // namespace
}  // namespace quillon::sqldrv::testing
