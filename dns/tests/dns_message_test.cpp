/*
 * Tests for DNS wire-format handling: encoding names, building a query, reading names that may use
 * compression pointers, parsing a reply into records and sections, and checking that a reply
 * answers the query that was sent. Queries and replies are built with QueryFor, ReplyTo and
 * ARecord from the shared test messages, and single bytes are then overwritten to make each bad
 * case. Every reading test expects the parser to stay inside the message and refuse anything that
 * runs past it. The parser must not refuse bytes that merely follow the last record.
 */
#include "dns/dns_message.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dns/tests/dns_test_messages.h"
#include "foundation/ipv4.h"

namespace quillon::dns {
namespace {

using namespace quillon::dns::testing;

// Narrows each int to a byte, so character literals and numbers can be mixed in one list.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> bytes;
  for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
  return bytes;
}

// Empty labels from leading, doubled or trailing dots are dropped, so "a..b." and ".a.b" encode
// alike and "" or "..." encode as the root byte alone. A label over 63 characters gives nothing,
// as does a name whose encoding would exceed 255 bytes.
TEST(DnsNames, EncodingSkipsEmptyLabelsAndRefusesWhatDnsCannotHold) {
  const std::string label63(63, 'x');
  // Four labels of 63 characters need 4 * 64 + 1 = 257 bytes; with the last one 61 long, 255.
  const std::string longest = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'y');
  struct Case {
    std::string name;
    std::optional<std::vector<uint8_t>> wire;
  } cases[] = {
      {"a..b.", Bytes({1, 'a', 1, 'b', 0})},
      {".a.b", Bytes({1, 'a', 1, 'b', 0})},
      {"", Bytes({0})},
      {"...", Bytes({0})},
      {label63, std::nullopt},  // replaced below by the encoded form
      {label63 + "z", std::nullopt},
      {longest + "y", std::nullopt},
  };
  // The 63-character label's expected form is built here: its length byte 63, the 63 characters,
  // then the root byte, 65 bytes in all.
  std::vector<uint8_t> label63_wire = {63};
  label63_wire.insert(label63_wire.end(), label63.begin(), label63.end());
  label63_wire.push_back(0);
  cases[4].wire = label63_wire;
  for (const Case& c : cases) EXPECT_EQ(EncodeName(c.name), c.wire) << c.name;
  // Three labels of 63 take 3 * 64 = 192 bytes, the 61-character label takes 62 and the root byte
  // takes 1, which makes 255; one more character in the last label makes 256, which the case above
  // refuses.
  ASSERT_TRUE(EncodeName(longest));
  EXPECT_EQ(EncodeName(longest)->size(), 255u);
}

// The header holds the id set by SetQueryId, flags 0x0100 with only recursion desired, one
// question and zero for the other counts. The question follows: a length-prefixed label for each
// part of the name, the root byte, then kTypeMx as the type and 1 (IN) as the class.
TEST(DnsNames, QueryAsksRecursivelyForOneQuestionOfClassIn) {
  std::vector<uint8_t> query = *BuildQuery("mx.example", kTypeMx);
  SetQueryId(query, 0x1234);
  EXPECT_EQ(query, Bytes({0x12, 0x34, 0x01, 0x00, 0,   1,   0,   0,   0,   0,   0,   0,  //
                          2,    'm',  'x',  7,    'e', 'x', 'a', 'm', 'p', 'l', 'e', 0,  //
                          0,    15,   0,    1}));
}

// Offsets count from the start of the message, so the body begins at 12. The reported end is the
// offset just past the name where it starts, not past any bytes reached through a pointer. For
// example, the name at 15 is 1 'b' at 15 and 16, then a pointer to 12 at 17 and 18, so it reads
// "b.a" and ends at 19.
TEST(DnsNames, ReadingFollowsPointersOnlyBackwardsAndStaysInside) {
  // A 12-byte header of zeros, then the message body of each case at offset 12.
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    size_t offset;
    std::optional<std::string> name;
    size_t end;
  } cases[] = {
      {"plain", Bytes({1, 'a', 2, 'b', 'c', 0}), 12, "a.bc", 18},
      {"root", Bytes({0}), 12, "", 13},
      {"pointer back to the first name", Bytes({1, 'a', 0, 1, 'b', 0xC0, 12}), 15, "b.a", 19},
      {"pointer chain back", Bytes({1, 'a', 0, 1, 'b', 0xC0, 12, 1, 'c', 0xC0, 15}), 19, "c.b.a",
       23},
      {"pointer to itself", Bytes({0xC0, 12}), 12, std::nullopt, 0},
      {"pointer forwards", Bytes({0xC0, 14, 1, 'a', 0}), 12, std::nullopt, 0},
      // Each pointer leads before itself, yet the walk would return to the same label forever.
      {"loop through an earlier label", Bytes({1, 'a', 0xC0, 12}), 12, std::nullopt, 0},
      {"pointer cut off", Bytes({1, 'a', 0xC0}), 12, std::nullopt, 0},
      {"label runs past the end", Bytes({5, 'a', 'b'}), 12, std::nullopt, 0},
      {"no end byte", Bytes({1, 'a'}), 12, std::nullopt, 0},
      {"reserved length form 01", Bytes({0x41, 'a', 0}), 12, std::nullopt, 0},
      {"reserved length form 10", Bytes({0x81, 'a', 0}), 12, std::nullopt, 0},
      {"offset past the end", Bytes({0}), 13, std::nullopt, 0},
  };
  // The end is compared only for names that read; on failure its value is left unchecked.
  for (const Case& c : cases) {
    std::vector<uint8_t> message(kHeaderSize, 0);
    message.insert(message.end(), c.body.begin(), c.body.end());
    size_t end = 0;
    EXPECT_EQ(ReadName(message, c.offset, &end), c.name) << c.what;
    if (c.name) {
      EXPECT_EQ(end, c.end) << c.what;
    }
  }
}

// Each 60-character label plus its length byte adds 61 bytes, so four names chained by pointers
// read as 4 * 61 + 1 = 245 bytes, still under the 255-byte limit; the fifth goes over it.
TEST(DnsNames, ANameGrownOverTheLimitThroughPointersIsRefused) {
  // Five labels of 60 characters, each name pointing at the one before: the last reads as 305
  // bytes although each piece is short.
  std::vector<uint8_t> message(kHeaderSize, 0);
  std::vector<size_t> starts;
  for (int i = 0; i < 5; ++i) {
    starts.push_back(message.size());
    message.push_back(60);
    message.insert(message.end(), 60, static_cast<uint8_t>('a' + i));
    // Only the first name ends with the root byte; every later one ends in a pointer to the name
    // just before it.
    if (i == 0) {
      message.push_back(0);
    } else {
      // The pointer holds the earlier name's offset: the high bits go under the 0xC0 marker and
      // the low byte follows.
      const size_t previous = starts[starts.size() - 2];
      message.insert(message.end(),
                     {static_cast<uint8_t>(0xC0 | previous >> 8), static_cast<uint8_t>(previous)});
    }
  }
  EXPECT_TRUE(ReadName(message, starts[3]));  // four labels: 245 bytes
  EXPECT_FALSE(ReadName(message, starts[4]));
}

TEST(DnsAnswers, RecordsAreSkippedByTheirDataLength) {
  const std::vector<uint8_t> query = QueryFor("host.example", kTypeA, 7);
  // The first record's data looks like a whole record of its own; reading it as one would give a
  // third record and misplace the second.
  std::vector<uint8_t> lookalike = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 1, 0, 4, 9, 9, 9, 9};
  std::vector<uint8_t> reply = ReplyTo(query, kResponse, {{99, lookalike}, ARecord(192, 0, 2, 1)});
  std::shared_ptr<const TDnsAnswer> answer = TDnsAnswer::Parse(reply, PackIpv4(127, 0, 0, 1));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->Records().size(), 2u);
  EXPECT_EQ(answer->Records()[0].type, 99);
  EXPECT_EQ(answer->Records()[0].data_length, lookalike.size());
  EXPECT_EQ(answer->Address(answer->Records()[1]), PackIpv4(192, 0, 2, 1));
  EXPECT_EQ(answer->Name(answer->Records()[1].name_offset), "host.example");
  EXPECT_EQ(answer->FirstAnswer(), 0);
  EXPECT_EQ(answer->FirstAuthority(), -1);
  EXPECT_EQ(answer->FirstAdditional(), -1);
  EXPECT_EQ(answer->Server(), PackIpv4(127, 0, 0, 1));
}

// ReplyTo counts all three records as answers. Overwriting the low bytes of the answer and
// additional counts gives answers 1, authority 0 and additional 2, so the additional section
// starts at record index 1.
TEST(DnsAnswers, SectionsStartWhereTheirCountsSay) {
  const std::vector<uint8_t> query = QueryFor("x.example", kTypeA, 1);
  std::vector<uint8_t> reply =
      ReplyTo(query, kResponse, {ARecord(1, 1, 1, 1), ARecord(2, 2, 2, 2), ARecord(3, 3, 3, 3)});
  // One answer, no authority record, two additional records.
  reply[7] = 1;
  reply[11] = 2;
  std::shared_ptr<const TDnsAnswer> answer = TDnsAnswer::Parse(reply, 0);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->FirstAnswer(), 0);
  EXPECT_EQ(answer->FirstAuthority(), -1);
  EXPECT_EQ(answer->FirstAdditional(), 1);
}

// good ends with the A record's fixed fields, then its 2-byte data length, then 4 bytes of
// address. Cutting 6 bytes removes the length and the data. The count bytes 7 and 5 claim a second
// record and nine questions. Byte size - 5 is the low byte of the data length.
TEST(DnsAnswers, RepliesThatRunPastTheirEndAreRefused) {
  const std::vector<uint8_t> query = QueryFor("x.example", kTypeA, 1);
  const std::vector<uint8_t> good = ReplyTo(query, kResponse, {ARecord(1, 2, 3, 4)});
  ASSERT_TRUE(TDnsAnswer::Parse(good, 0));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
      {"record data cut", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"fixed fields cut", std::vector<uint8_t>(good.begin(), good.end() - 6)},
      {"one record more than present",
       [&] {
         std::vector<uint8_t> b = good;
         b[7] = 2;
         return b;
       }()},
      {"a question more than present",
       [&] {
         std::vector<uint8_t> b = good;
         b[5] = 9;
         return b;
       }()},
      {"data length past the end",
       [&] {
         std::vector<uint8_t> b = good;
         b[b.size() - 5] = 0xFF;
         return b;
       }()},
  };
  // Every cut or overstated message must be refused as a whole rather than parsed in part.
  for (const Case& c : cases) EXPECT_FALSE(TDnsAnswer::Parse(c.bytes, 0)) << c.what;
  // Bytes after the last record do no harm.
  std::vector<uint8_t> padded = good;
  padded.push_back(0xFF);
  EXPECT_TRUE(TDnsAnswer::Parse(padded, 0));
}

// The MX data is a 2-byte preference of 10, the label "mx", then a pointer to offset 12 where the
// question name starts, so the host reads "mx.mail.example".
TEST(DnsAnswers, MailExchangerHostStaysInsideItsRecord) {
  const std::vector<uint8_t> query = QueryFor("mail.example", kTypeMx, 3);
  std::vector<uint8_t> mx = {0, 10, 2, 'm', 'x', 0xC0, 0x0C};
  std::vector<uint8_t> reply = ReplyTo(query, kResponse, {{kTypeMx, mx}});
  std::shared_ptr<const TDnsAnswer> answer = TDnsAnswer::Parse(reply, 0);
  ASSERT_TRUE(answer);
  const std::optional<TMailExchanger> exchanger = answer->MailExchanger(answer->Records()[0]);
  ASSERT_TRUE(exchanger);
  EXPECT_EQ(exchanger->preference, 10);
  EXPECT_EQ(exchanger->host, "mx.mail.example");

  // Data length 3 leaves the host's labels outside the record.
  std::vector<uint8_t> short_mx = {0, 10, 2, 'm', 'x', 0};
  std::vector<uint8_t> cut = ReplyTo(query, kResponse, {{kTypeMx, short_mx}});
  // The byte before the 6 data bytes is the low byte of the data length; setting it to 3 keeps
  // only the preference and the label's length byte inside the record. Parse still accepts the
  // reply, but MailExchanger must refuse a host read beyond the record.
  cut[cut.size() - short_mx.size() - 1] = 3;
  answer = TDnsAnswer::Parse(cut, 0);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->MailExchanger(answer->Records()[0]));
}

// A reply answers only when its id, response bit, question name, type and class match the query's.
// Names are compared without regard to letter case, and labels are compared label by label rather
// than as dotted text. A reply with no question is accepted only when it carries an error code.
TEST(DnsAnswers, RepliesMustAnswerTheQuestionAsked) {
  const std::vector<uint8_t> query = QueryFor("Host.Example", kTypeA, 0x0102);
  auto with = [&](auto change) {
    std::vector<uint8_t> reply = ReplyTo(query, kResponse);
    change(reply);
    return reply;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> reply;
    bool answers;
  } cases[] = {
      {"same question", ReplyTo(query, kResponse), true},
      {"name in another case", ReplyTo(QueryFor("hOST.eXAMPLE", kTypeA, 0x0102), kResponse), true},
      {"wrong id", with([](auto& r) { r[1] = 3; }), false},
      {"no response bit", ReplyTo(query, 0), false},
      {"another name", ReplyTo(QueryFor("host.example.org", kTypeA, 0x0102), kResponse), false},
      // One label "host.example" is not the two labels host and example.
      {"dots inside a label",
       [&] {
         // Hand-built query: id 0x0102, flags 0x0100, one question, then a single label of length
         // 12 holding the whole dotted text, the root byte, type 1 and class 1.
         std::vector<uint8_t> q = {0x01, 0x02, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 12};
         for (char c : std::string("host.example")) q.push_back(static_cast<uint8_t>(c));
         q.insert(q.end(), {0, 0, 1, 0, 1});
         return ReplyTo(q, kResponse);
       }(),
       false},
      {"another type", ReplyTo(QueryFor("host.example", kTypeMx, 0x0102), kResponse), false},
      {"another class", with([](auto& r) { r[r.size() - 1] = 3; }), false},
      {"question cut", with([](auto& r) { r.resize(r.size() - 2); }), false},
      {"no question, error code", with([](auto& r) {
         // Byte 3 is the low byte of the flags, so 0x02 sets an error code; byte 5 is the low byte
         // of the question count, and 0 leaves no question.
         r[3] = 0x02;
         r[5] = 0;
       }),
       true},
      {"no question, no error", with([](auto& r) { r[5] = 0; }), false},
  };
  for (const Case& c : cases) EXPECT_EQ(AnswersQuery(c.reply, query), c.answers) << c.what;
}

}  // namespace
}  // namespace quillon::dns
