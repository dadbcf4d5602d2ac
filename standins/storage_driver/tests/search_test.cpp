// Searching by the value of one field: CountByValue and NextRecordByValue.
#include "standins/storage_driver/tests/driver_fixture.h"

namespace quillon::sqldrv::testing {
namespace {

class SearchTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    audits_ = Open(kMsgAudits);
    struct Entry {
      int64_t number;
      int32_t size;
      const char* sender;
    };
    // Records 1 and 3 have senders that differ only in case, and size 100 appears twice. Record
    // 4's size 0x4141 is used in the byte-for-byte comparison test.
    for (const Entry& e : {Entry{1, 100, "Ann@X.test"}, Entry{2, 200, "bob@x.test"},
                           Entry{3, 100, "ann@x.test"}, Entry{4, 0x4141, "carl@x.test"}})
      Insert(audits_, Block().Int64(2, e.number).Int(3, e.size).Str(4, e.sender).Build());
  }
  // Matches collects the tag-2 number of each record found. It passes each found record back as
  // the start of the next search, beginning from 0, until NextRecordByValue returns 0.
  std::vector<int64_t> Matches(const std::vector<uint8_t>& item, int32_t match) {
    std::vector<int64_t> numbers;
    QHandle record = ops().NextRecordByValue(audits_, 0, match, item.data());
    while (record != 0) {
      numbers.push_back(CountedToInt64(ops().GetField(record, 2)));
      record = ops().NextRecordByValue(audits_, record, match, item.data());
    }
    return numbers;
  }
  QHandle audits_ = 0;
};

TEST_F(SearchTest, TextComparesWithoutCaseUnlessExact) {
  std::vector<uint8_t> ann = TextItem(4, "ANN@x.TEST");
  EXPECT_EQ(ops().CountByValue(audits_, ann.data(), 0), 2);
  EXPECT_EQ(Matches(ann, 0), (std::vector<int64_t>{1, 3}));
  EXPECT_EQ(ops().CountByValue(audits_, ann.data(), -1), 0);
  std::vector<uint8_t> exact = TextItem(4, "ann@x.test");
  EXPECT_EQ(Matches(exact, -1), std::vector<int64_t>{3});
}

TEST_F(SearchTest, NumbersCompareByteForByte) {
  std::vector<uint8_t> size = IntItem(3, 100);
  EXPECT_EQ(ops().CountByValue(audits_, size.data(), 0), 2);
  // 0x4141 is "AA" in bytes: folding case must not make it match "aa".
  std::vector<uint8_t> letters = IntItem(3, 0x6161);
  EXPECT_EQ(ops().CountByValue(audits_, letters.data(), 0), 0);
  // This item is built by hand: tag 2, length 8, then the 64-bit value 2. Compared exactly, it
  // matches only record 2.
  std::vector<uint8_t> number(16);
  StoreLe32(number.data(), 2);
  StoreLe32(number.data() + 4, 8);
  StoreLe64(number.data() + 8, 2);
  EXPECT_EQ(Matches(number, -1), std::vector<int64_t>{2});
  EXPECT_EQ(ops().CountByValue(audits_, TextItem(9, "").data(), 0), 0)
      << "absent fields match nothing";
}

TEST_F(SearchTest, BadSearchesFindNothing) {
  std::vector<uint8_t> ann = TextItem(4, "ann@x.test");
  EXPECT_EQ(ops().CountByValue(audits_, nullptr, 0), 0);
  EXPECT_EQ(ops().NextRecordByValue(audits_, 0, 0, nullptr), 0);
  // A start record the driver never handed out ends the search instead of starting from the
  // beginning.
  EXPECT_EQ(ops().NextRecordByValue(audits_, 424242, 0, ann.data()), 0) << "unknown start record";
  std::vector<uint8_t> tag_zero = TextItem(0, "x");
  EXPECT_EQ(ops().CountByValue(audits_, tag_zero.data(), 0), 0);
}

TEST_F(DriverTest, NamesAreCountedThroughTheKey) {
  QHandle users = Open(kUsers, "DOMAIN-1");
  Insert(users, Block().Str(1, "Ann").Str(12, "ann.alias").Build());
  // The console's "Exists": tag 1, match flag 0.
  EXPECT_EQ(ops().CountByValue(users, TextItem(1, "ANN").data(), 0), 1);
  EXPECT_EQ(ops().CountByValue(users, TextItem(1, "ANN").data(), -1), 0);
  EXPECT_EQ(ops().CountByValue(users, TextItem(1, "Ann").data(), -1), 1);
  EXPECT_EQ(ops().CountByValue(users, TextItem(12, "ANN.ALIAS").data(), 0), 1);
  EXPECT_EQ(ops().CountByValue(users, TextItem(1, "nobody").data(), 0), 0);
}

TEST_F(DriverTest, LargeFieldsAreSearchedByTheirValue) {
  QHandle users = Open(kUsers, "DOMAIN-1");
  QHandle ann = Insert(users, Block().Str(1, "ann").Build());
  WriteLarge(ann, 21, "require \"fileinto\";");
  Insert(users, Block().Str(1, "bob").Build());
  std::vector<uint8_t> item = TextItem(21, "require \"fileinto\";");
  // The search compares against the content written with WriteLarge under tag 21, and only ann has
  // it.
  EXPECT_EQ(ops().CountByValue(users, item.data(), -1), 1);
  QHandle found = ops().NextRecordByValue(users, 0, -1, item.data());
  EXPECT_EQ(Text(found, 1), "ann");
}

}  // namespace
}  // namespace quillon::sqldrv::testing
