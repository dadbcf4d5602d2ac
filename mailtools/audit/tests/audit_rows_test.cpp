// The texts of the audit search: the request bytes, the columns of a row and what is copied.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "mailtools/audit/audit_rows.h"
#include "mailtools/audit/audit_search.h"
#include "testsupport/scoped_env.h"

namespace quillon::testing {
namespace {

// The expected item for a number: tag 2 and length 8, each as four little-endian bytes, followed
// by the eight value bytes.
std::vector<uint8_t> NumberItem(std::vector<uint8_t> value) {
  std::vector<uint8_t> item = {2, 0, 0, 0, 8, 0, 0, 0};
  item.insert(item.end(), value.begin(), value.end());
  return item;
}

TEST(AuditSearchRequest, IsBuiltFromTheCriterion) {
  struct Case {
    TAuditCriterion criterion;
    const char* text;
    std::optional<std::vector<uint8_t>> item;
  } cases[] = {
      // The identifier is typed most significant digit first and sent least significant byte
      // first.
      {TAuditCriterion::kId, "0000000000000001", NumberItem({1, 0, 0, 0, 0, 0, 0, 0})},
      {TAuditCriterion::kId, "0123456789abcDEF",
       NumberItem({0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01})},
      {TAuditCriterion::kId, "000000000000001", std::nullopt},
      {TAuditCriterion::kId, "00000000000000001", std::nullopt},
      {TAuditCriterion::kId, "000000000000000G", std::nullopt},
      {TAuditCriterion::kId, " 000000000000001", std::nullopt},
      {TAuditCriterion::kFrom, "A@x", std::vector<uint8_t>{4, 0, 0, 0, 3, 0, 0, 0, 'A', '@', 'x'}},
      {TAuditCriterion::kTo, "", std::vector<uint8_t>{5, 0, 0, 0, 0, 0, 0, 0}},
  };
  // The whole optional is compared, so a refused text must give nullopt.
  for (const Case& c : cases) {
    EXPECT_EQ(AuditSearchRequest(c.criterion, c.text), c.item) << c.text;
  }
}

class AuditTextTest : public ::testing::Test {
 protected:
  // Times in a fixed zone east of UTC, so that the offset shows.
  void SetUp() override {
    // In POSIX TZ syntax a minus means east of UTC, so this zone is 5 h 30 ahead; tzset makes the
    // C library read the new value.
    zone_ = std::make_unique<ScopedEnv>("TZ", "XST-05:30");
    tzset();
  }
  void TearDown() override {
    // The setting is dropped before tzset, so later tests use the zone that applies after this
    // one.
    zone_.reset();
    tzset();
  }
  std::unique_ptr<ScopedEnv> zone_;

  static TAuditEntry Entry(int64_t number, std::string sender, std::string recipient,
                           int32_t received, int32_t full_read) {
    TAuditEntry entry;
    entry.number = number;
    entry.size = 1234;
    entry.sender = std::move(sender);
    entry.recipient = std::move(recipient);
    // Delivery comes a minute after receipt; partial read and deletion stay 0, so they show "-".
    entry.times = {received, received + 60, 0, full_read, 0};
    return entry;
  }
};

TEST_F(AuditTextTest, ColumnsOfARow) {
  // 2026-03-04 09:05:00 UTC is 14:35 in the zone.
  const TAuditEntry entry = Entry(1, "a@x", "b@y", 1772615100, 0);
  const char* expected[kAuditColumnCount] = {
      "0000000000000001",          "1234", "a@x", "b@y", "4 Mar 2026 14:35:00 +0530",
      "4 Mar 2026 14:36:00 +0530", "-",    "-",   "-"};
  for (int column = 0; column < kAuditColumnCount; ++column) {
    EXPECT_EQ(AuditCellText(entry, column), expected[column]) << AuditColumn(column).caption;
  }
  // -2 prints as its 64-bit two's complement.
  EXPECT_EQ(AuditIdText(-2), "FFFFFFFFFFFFFFFE");
}

TEST_F(AuditTextTest, TimesWestOfUtcShowANegativeOffset) {
  // Here the plus means 3 h 15 west, so 09:05 UTC becomes 05:50.
  ScopedEnv west("TZ", "YST+03:15");
  tzset();
  EXPECT_EQ(AuditTimeText(1772615100), "4 Mar 2026 05:50:00 -0315");
}

TEST_F(AuditTextTest, CopiedTexts) {
  // The first row is read 3600 seconds after receipt, so its full-read time is 15:35 in the zone.
  const std::vector<TAuditEntry> rows = {Entry(0x10, "b@x", "one@y", 1772615100, 1772618700),
                                         Entry(0x20, "a@x", "two@y", 1772615160, 0),
                                         Entry(0x30, "b@x", "three@y", 1772615220, 0)};
  // Lines are only joined, so there is no CR LF after the last one.
  EXPECT_EQ(CopyAuditColumn(rows, kAuditId),
            "0000000000000010\r\n0000000000000020\r\n0000000000000030");
  EXPECT_EQ(CopyAuditColumn(rows, kAuditTo), "one@y\r\ntwo@y\r\nthree@y");
  EXPECT_EQ(CopyAuditColumn({}, kAuditTo), "");

  // Every label is padded to 14 characters, the length of "Partial read: ".
  EXPECT_EQ(CopyAuditRows({rows[0], rows[1]}),
            "ID:           0000000000000010\r\n"
            "Size:         1234\r\n"
            "From:         b@x\r\n"
            "To:           one@y\r\n"
            "Received:     4 Mar 2026 14:35:00 +0530\r\n"
            "Delivered:    4 Mar 2026 14:36:00 +0530\r\n"
            "Partial read: -\r\n"
            "Full read:    4 Mar 2026 15:35:00 +0530\r\n"
            "Deleted:      -\r\n"
            "\r\n"
            "ID:           0000000000000020\r\n"
            "Size:         1234\r\n"
            "From:         a@x\r\n"
            "To:           two@y\r\n"
            "Received:     4 Mar 2026 14:36:00 +0530\r\n"
            "Delivered:    4 Mar 2026 14:37:00 +0530\r\n"
            "Partial read: -\r\n"
            "Full read:    -\r\n"
            "Deleted:      -");

  // Two senders give two groups, each with its heading; b@x keeps its rows' list order.
  auto line = [](std::string a, std::string b, std::string c) {
    // resize pads short text and cuts long text, which the 60-character recipient below relies on.
    a.resize(50, ' ');
    b.resize(26, ' ');
    c.resize(26, ' ');
    return a + " | " + b + " | " + c;
  };
  // The heading leaves the recipient column blank.
  const std::string heading = line("", "Received", "Read");
  // a@x comes first although its row is second in the list; the groups are separated by one empty
  // line.
  EXPECT_EQ(AuditReadingReport(rows),
            "From: a@x\r\n" + heading + "\r\n" + line("two@y", "4 Mar 2026 14:36:00 +0530", "-") +
                "\r\n\r\nFrom: b@x\r\n" + heading + "\r\n" +
                line("one@y", "4 Mar 2026 14:35:00 +0530", "4 Mar 2026 15:35:00 +0530") + "\r\n" +
                line("three@y", "4 Mar 2026 14:37:00 +0530", "-"));
  EXPECT_EQ(AuditReadingReport({}), "");
}

TEST_F(AuditTextTest, ReadingReportSortsSendersByTheirBytes) {
  // Upper case sorts before lower case; a recipient longer than its column is cut.
  const std::vector<TAuditEntry> rows = {Entry(1, "b@x", std::string(60, 'r'), 0, 0),
                                         Entry(2, "B@x", "s", 0, 0)};
  const std::string report = AuditReadingReport(rows);
  // rfind at position 0 checks that the report starts with this line, because 'B' (0x42) sorts
  // before 'b' (0x62).
  EXPECT_EQ(report.rfind("From: B@x", 0), 0u);
  // Sixty r's are cut to fifty, and the received time 0 shows as "-".
  EXPECT_NE(report.find("\r\n" + std::string(50, 'r') + " | - "), std::string::npos);
}

}  // namespace
}  // namespace quillon::testing
