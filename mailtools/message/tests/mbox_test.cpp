// Splitting Unix mailboxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/stream.h"
#include "mailtools/message/rfc_date.h"
#include "mailtools/message/unix_mbox_reader.h"

namespace quillon {
namespace {

struct TSplit {
  std::vector<std::string> messages;
  std::vector<double> dates;
};

// Runs the whole mailbox through one TUnixMBoxReader and records each message's bytes and the date
// read from its From line.
TSplit Split(std::string_view mailbox) {
  TMemoryStream source;
  source.WriteBuffer(mailbox.data(), static_cast<int64_t>(mailbox.size()));
  source.SetPosition(0);
  TUnixMBoxReader reader;
  reader.Open(source);
  TSplit split;
  TMemoryStream out;
  // These 39 bytes are longer than some messages below. They only disappear because ReadNext
  // writes from position 0 and then cuts the stream to what it wrote.
  out.WriteBuffer("stale bytes of a longer earlier message", 39);
  double date = 0;
  while (reader.ReadNext(out, date)) {
    split.messages.emplace_back(reinterpret_cast<const char*>(out.Memory()),
                                static_cast<size_t>(out.Size()));
    split.dates.push_back(date);
  }
  return split;
}

TEST(UnixMBoxReader, SplitsAtFromLines) {
  // ">From the start" and ">>From here" each lose one '>', while ">Fromage" has no "From " after
  // its quotes and stays as it is. Of the two blank lines before the second From line, only the
  // last is dropped. Feb 30 passes every check in MBoxFromLineDate except the date encoding, so
  // its date is -1.
  const TSplit split = Split(
      "From a@b Tue Jul  1 10:52:37 2003\n"
      "Subject: one\n"
      "\n"
      ">From the start\n"
      ">>From here\n"
      ">Fromage\n"
      "\n"
      "\n"
      "From c@d Mon Feb 30 10:00:00 2004\n"
      "Subject: two\n"
      "\n"
      "body");
  ASSERT_EQ(split.messages.size(), 2u);
  EXPECT_EQ(split.messages[0],
            "Subject: one\r\n\r\nFrom the start\r\n>From here\r\n>Fromage\r\n\r\n");
  EXPECT_EQ(split.messages[1], "Subject: two\r\n\r\nbody\r\n");
  EXPECT_EQ(RfcDateTimeText(split.dates[0]), "2003-07-01 10:52:37");
  EXPECT_EQ(split.dates[1], -1);
}

TEST(UnixMBoxReader, MailboxWithoutFromLineHasNoMessages) {
  // The first line must itself be a From line; otherwise nothing is read, even when a From line
  // follows.
  EXPECT_TRUE(Split("Subject: x\n\nFrom a Tue Jul  1 10:52:37 2003\n").messages.empty());
  EXPECT_TRUE(Split("").messages.empty());
}

// A mailbox written with CR LF line ends gives the same messages and dates as one with LF.
TEST(UnixMBoxReader, CrLfMailbox) {
  const TSplit split = Split(
      "From a@b Tue Jul  1 10:52:37 2003\r\n"
      "Subject: one\r\n"
      "\r\n"
      "text\r\n"
      "\r\n"
      "From c@d Wed Jul  2 11:00:00 2003\r\n"
      "Subject: two\r\n");
  ASSERT_EQ(split.messages.size(), 2u);
  EXPECT_EQ(split.messages[0], "Subject: one\r\n\r\ntext\r\n");
  EXPECT_EQ(split.messages[1], "Subject: two\r\n");
  EXPECT_EQ(RfcDateTimeText(split.dates[0]), "2003-07-01 10:52:37");
  EXPECT_EQ(RfcDateTimeText(split.dates[1]), "2003-07-02 11:00:00");
}

TEST(UnixMBoxReader, LongLinesCrossTheReadBuffer) {
  const std::string line(200000, 'x');
  // Each 200000-byte line is longer than the reader's 65536-byte reads, so ReadLine must grow its
  // buffer over several fills. "From b" has too few words for a date but still starts a message.
  const TSplit split = Split("From a Tue Jul  1 10:52:37 2003\n" + line + "\nFrom b\n" + line);
  ASSERT_EQ(split.messages.size(), 2u);
  EXPECT_EQ(split.messages[0], line + "\r\n");
  EXPECT_EQ(split.messages[1], line + "\r\n");
}

TEST(UnixMBoxReader, OpensFilesAndRefusesMissingOnes) {
  TUnixMBoxReader reader;
  // Open returns false when the file stream reports an error code.
  EXPECT_FALSE(reader.Open(std::string(QUILLON_TEST_DATA) + "/no such mailbox"));
}

}  // namespace
}  // namespace quillon
