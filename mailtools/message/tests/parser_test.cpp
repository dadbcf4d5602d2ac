// Whole messages: header fields, address lists, dates, the part tree and decoding parts from
// their offsets.
#include <gtest/gtest.h>

#include <string>

#include "foundation/stream.h"
#include "mailtools/message/rfc_date.h"
#include "mailtools/message/rfc_message_parser.h"
#include "mailtools/message/rfc_properties.h"
#include "testsupport/fixture_file.h"
#include "testsupport/raising_stream.h"

namespace quillon {
namespace {

using quillon::testing::ReadFixture;

// A message over its own stream, kept alive together.
struct TParsed {
  // The position is left halfway through the text. The offset and size checks below show that the
  // parse still covers the whole stream.
  explicit TParsed(std::string_view text) {
    stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    stream.SetPosition(static_cast<int64_t>(text.size() / 2));
    message = RfcParseMessage(stream);
  }
  // Members are destroyed in reverse order, so the message goes before the stream. Decoding a part
  // reads its bytes back from that stream at the part's offsets.
  TMemoryStream stream;
  std::unique_ptr<TRFCMessage> message;
};

// Formats an address list as "name <mailbox>" entries joined by ", ". A list the message lacks
// gives "-", and a list that exists but holds no addresses gives "". This is how the table below
// tells an absent Cc from an empty one.
std::string Mailboxes(const TRFCMessage& message, int list) {
  const TRFCAddressList* addresses = message.Addresses(list);
  if (addresses == nullptr) return "-";
  std::string out;
  for (int i = 0; i < addresses->Count(); ++i) {
    if (i > 0) out += ", ";
    const TRFCAddress address = addresses->Address(i);
    if (!address.display_name.empty()) out += address.display_name + " ";
    out += "<" + address.Mailbox() + ">";
  }
  return out;
}

std::string UtcDate(const TRFCMessage& message) {
  return RfcDateTimeText(message.date - StartupUtcOffsetMinutes() / 1440.0);
}

// TYPE/SUBTYPE, then [children] or {the embedded message's parts}.
std::string Tree(const TRFCMessagePart& part) {
  // Recurses depth first. The embedded message is only shown for a part without children, because
  // the else branch is reached only when there are none.
  std::string out = part.MediaType();
  if (!part.Children().empty()) {
    out += "[";
    for (size_t i = 0; i < part.Children().size(); ++i)
      out += (i ? "," : "") + Tree(*part.Children()[i]);
    out += "]";
  } else if (part.Embedded() != nullptr) {
    out += "{" + Tree(part.Embedded()->Root()) + "}";
  }
  return out;
}

// Collects DecodePart's output, with the transfer encoding undone, as a byte string.
std::string Decoded(const TRFCMessagePart& part) {
  TMemoryStream out;
  TRFCMessageParser::DecodePart(part, out);
  return std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
}

// Each fixture is checked for its From, To and Cc lists, its date moved to UTC, its part tree and
// its size. A single-part message shows as TEXT/PLAIN[TEXT/PLAIN] because its root gets one body
// child, as SinglePartMessage checks.
TEST(RfcMessageParser, StandardExamples) {
  struct Case {
    const char* file;
    const char* from;
    const char* to;
    const char* cc;
    const char* date;  // UTC
    const char* tree;
  };
  const Case cases[] = {
      {"rfc5322_a1_1.eml", "John Doe <jdoe@machine.example>", "Mary Smith <mary@example.net>", "-",
       "1997-11-21 15:55:06", "TEXT/PLAIN[TEXT/PLAIN]"},
      {"rfc5322_a1_2.eml", "\"Joe Q. Public\" <john.q.public@example.com>",
       "Mary Smith <mary@x.test>, <jdoe@example.org>, Who? <one@y.test>",
       "<boss@nil.test>, \"Giant; \\\"Big\\\" Box\" <sysservices@example.net>",
       "2003-07-01 08:52:37", "TEXT/PLAIN[TEXT/PLAIN]"},
      {"rfc5322_a1_3.eml", "Pete <pete@silly.example>",
       "Ed Jones <c@a.test>, <joe@where.test>, John <jdoe@one.test>", "", "1969-02-14 03:02:54",
       "TEXT/PLAIN[TEXT/PLAIN]"},
      {"rfc5322_a2.eml", "Mary Smith <mary@example.net>", "John Doe <jdoe@machine.example>", "-",
       "1997-11-21 16:01:10", "TEXT/PLAIN[TEXT/PLAIN]"},
      {"rfc5322_a3.eml", "John Doe <jdoe@machine.example>", "Mary Smith <mary@example.net>", "-",
       "1997-11-21 15:55:06", "TEXT/PLAIN[TEXT/PLAIN]"},
      {"rfc5322_a4.eml", "John Doe <jdoe@node.example>", "Mary Smith <mary@example.net>", "-",
       "1997-11-21 15:55:06", "TEXT/PLAIN[TEXT/PLAIN]"},
      {"rfc5322_a5.eml", "Pete <pete@silly.test>",
       "Chris Jones <c@public.example>, <joe@example.org>, John <jdoe@one.test>", "",
       "1969-02-14 03:02:00", "TEXT/PLAIN[TEXT/PLAIN]"},
      {"rfc5322_a6_1.eml", "Joe Q. Public <john.q.public@example.com>",
       "Mary Smith <mary@example.net>, <jdoe@test.example>", "-", "2003-07-01 08:52:37",
       "TEXT/PLAIN[TEXT/PLAIN]"},
      {"rfc5322_a6_2.eml", "John Doe <jdoe@machine.example>", "Mary Smith <mary@example.net>", "-",
       "1997-11-21 09:55:06", "TEXT/PLAIN[TEXT/PLAIN]"},
      {"rfc5322_a6_3.eml", "John Doe <jdoe@machine.example>", "Mary Smith <mary@example.net>", "-",
       "1997-11-21 15:55:06", "TEXT/PLAIN[TEXT/PLAIN]"},
      {"rfc2046_multipart.eml", "Nathaniel Borenstein <nsb@bellcore.com>",
       "Ned Freed <ned@innosoft.com>", "-", "1993-03-22 07:56:48",
       "MULTIPART/MIXED[TEXT/PLAIN,TEXT/PLAIN]"},
      {"nested.eml", "Ned Freed <ned@innosoft.com>", "Nathaniel Borenstein <nsb@bellcore.com>",
       "Keith Moore <moore@cs.utk.edu>", "1993-03-22 17:41:09",
       "MULTIPART/MIXED[TEXT/PLAIN,MESSAGE/RFC822{MULTIPART/ALTERNATIVE[TEXT/PLAIN,APPLICATION/"
       "OCTET-STREAM]},MULTIPART/PARALLEL[TEXT/PLAIN,TEXT/X-UU]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TParsed parsed(ReadFixture(QUILLON_TEST_DATA, c.file));
    const TRFCMessage& message = *parsed.message;
    EXPECT_EQ(Mailboxes(message, rfc_list::kFrom), c.from);
    EXPECT_EQ(Mailboxes(message, rfc_list::kTo), c.to);
    EXPECT_EQ(Mailboxes(message, rfc_list::kCc), c.cc);
    EXPECT_EQ(UtcDate(message), c.date);
    EXPECT_EQ(Tree(message.Root()), c.tree);
    // The message size equals the whole stream, even though TParsed left the position halfway.
    EXPECT_EQ(message.size, parsed.stream.Size());
  }
}

TEST(RfcMessageParser, HeaderFieldsOfTheExamples) {
  TParsed reply(ReadFixture(QUILLON_TEST_DATA, "rfc5322_a2.eml"));
  const TRFCMessage& message = *reply.message;
  EXPECT_EQ(message.GetStr(rfc_prop::kSubject), "Re: Saying Hello");
  EXPECT_EQ(message.GetStr(rfc_prop::kInReplyTo), "<1234@local.machine.example>");
  EXPECT_EQ(message.GetStr(rfc_prop::kAllReferences), "<1234@local.machine.example>");
  EXPECT_EQ(Mailboxes(message, rfc_list::kReplyTo),
            "\"Mary Smith: Personal Account\" <smith@home.example>");
  EXPECT_EQ(message.GetStr(rfc_prop::kDate), "Fri, 21 Nov 1997 10:01:10 -0600");

  TParsed resent(ReadFixture(QUILLON_TEST_DATA, "rfc5322_a3.eml"));
  EXPECT_EQ(Mailboxes(*resent.message, rfc_list::kResentFrom), "Mary Smith <mary@example.net>");
  EXPECT_EQ(Mailboxes(*resent.message, rfc_list::kResentTo), "Jane Brown <j-brown@other.example>");

  TParsed trace(ReadFixture(QUILLON_TEST_DATA, "rfc5322_a4.eml"));
  // Only fields kept as plain name and value pairs end up in headers; two remain here. The
  // Received value keeps its runs of blanks.
  const TParams& headers = trace.message->Root().headers;
  ASSERT_EQ(headers.Count(), 2);
  EXPECT_EQ(headers.Name(0), "Received");
  EXPECT_EQ(headers.Value(0),
            "from x.y.test   by example.net   via TCP   with ESMTP   id ABC12345   for "
            "<mary@example.net>;  21 Nov 1997 10:05:43 -0600");

  // Repeated address fields add to one list; repeated references are collected.
  TParsed repeated(
      "to: a@b\r\nApparently-To: c@d\r\nReferences: <1@x>\r\nReferences: <2@x>\r\n\r\n");
  // "to:" matches in any case, and Apparently-To adds to the same To list. kReferences keeps only
  // the last field's value, while kAllReferences joins every value with a blank.
  EXPECT_EQ(Mailboxes(*repeated.message, rfc_list::kTo), "<a@b>, <c@d>");
  EXPECT_EQ(repeated.message->GetStr(rfc_prop::kReferences), "<2@x>");
  EXPECT_EQ(repeated.message->GetStr(rfc_prop::kAllReferences), "<1@x> <2@x>");

  TParsed obsolete(ReadFixture(QUILLON_TEST_DATA, "rfc5322_a6_3.eml"));
  EXPECT_EQ(obsolete.message->GetStr(rfc_prop::kSubject), "Saying Hello");
  // The obsolete message id is kept as its raw text, with its comments and blanks, and is not
  // normalised.
  EXPECT_EQ(obsolete.message->GetStr(rfc_prop::kMessageId),
            "<1234   @   local(blah)  .machine .example>");
}

TEST(RfcMessageParser, MultipartOffsetsAndContents) {
  TParsed parsed(ReadFixture(QUILLON_TEST_DATA, "rfc2046_multipart.eml"));
  const TRFCMessagePart& root = parsed.message->Root();
  ASSERT_EQ(root.ChildCount(), 2);
  const TRFCMessagePart& first = root.Part(0);
  const TRFCMessagePart& second = root.Part(1);
  // The first part has no header fields of its own, so its header is only the blank line: 2 bytes,
  // one line.
  EXPECT_EQ(first.header_size, 2);
  EXPECT_EQ(first.header_lines, 1);
  EXPECT_EQ(first.lines, 3);
  EXPECT_EQ(first.encoding_key, rfc_keys::k7Bit);
  EXPECT_EQ(Decoded(first),
            "This is implicitly typed plain US-ASCII text.\r\nIt does NOT end with a linebreak.");
  EXPECT_EQ(Decoded(second),
            "This is explicitly typed plain US-ASCII text.\r\nIt DOES end with a linebreak.\r\n");
  EXPECT_EQ(second.GetStr(rfc_prop::kCharset), "US-ASCII");
  EXPECT_EQ(second.charset_key, rfc_keys::kUsAscii);
  EXPECT_EQ(second.header_lines, 2);
  EXPECT_EQ(second.lines, 5);
  EXPECT_EQ(root.lines, 24);
  EXPECT_EQ(root.header_lines, 7);
  EXPECT_EQ(root.GetStr(rfc_prop::kBoundary), "simple boundary");
  EXPECT_EQ(root.parameters.Name(0), "boundary");
  // The index outside the list gives the shared empty part.
  EXPECT_EQ(root.Part(2).size, 0);
  EXPECT_EQ(root.Part(2).ChildCount(), 0);
}

// Parts below an embedded message are decoded from where they are in the outer stream.
TEST(RfcMessageParser, NestedPartsDecodeFromTheirOffsets) {
  TParsed parsed(ReadFixture(QUILLON_TEST_DATA, "nested.eml"));
  const TRFCMessagePart& root = parsed.message->Root();
  // Part 1 is the MESSAGE/RFC822 part of the tree that StandardExamples checks for this fixture.
  const TRFCMessagePart& forwarded = root.Part(1);
  ASSERT_NE(forwarded.Embedded(), nullptr);
  const TRFCMessage& inner = *forwarded.Embedded();
  EXPECT_EQ(Mailboxes(inner, rfc_list::kFrom), "Keith Moore <moore@cs.utk.edu>");
  EXPECT_EQ(inner.GetStr(rfc_prop::kSubject), "The report");
  // Child access looks through the embedded message.
  ASSERT_EQ(forwarded.ChildCount(), 2);
  const TRFCMessagePart& text = forwarded.Part(0);
  EXPECT_EQ(text.GetStr(rfc_prop::kCharset), "ISO-8859-1");
  // The 0xE9 byte comes back as one raw byte. Decoding undoes only the transfer encoding and
  // leaves the ISO-8859-1 text as it is.
  EXPECT_EQ(Decoded(text), "Caf\xE9 au lait costs 3 = three.\r\n");
  const TRFCMessagePart& attachment = forwarded.Part(1);
  EXPECT_EQ(attachment.FileName(), "report.bin");
  EXPECT_EQ(attachment.GetStr(rfc_prop::kTypeFileName), "report.bin");
  EXPECT_EQ(attachment.GetStr(rfc_prop::kDisposition), "ATTACHMENT");
  EXPECT_EQ(Decoded(attachment), "Hello, nested world!\n");
  EXPECT_EQ(Decoded(root.Part(2).Part(1)), "hello\n");
  // The CR LF before the next delimiter belongs to the delimiter, so this part's content ends
  // without a line break.
  EXPECT_EQ(Decoded(root.Part(0)), "The forwarded message follows.");

  // A deep copy decodes the same way and owns its own tree.
  TRFCMessage copy;
  // Assign copies the whole tree, and resetting the original shows that the copy does not point
  // into it. parsed.stream stays alive, because only the message is reset.
  copy.Assign(parsed.message.get());
  parsed.message.reset();
  EXPECT_EQ(Decoded(copy.Root().Part(1).Part(1)), "Hello, nested world!\n");
  EXPECT_EQ(Tree(copy.Root()),
            "MULTIPART/MIXED[TEXT/PLAIN,MESSAGE/RFC822{MULTIPART/ALTERNATIVE[TEXT/PLAIN,"
            "APPLICATION/OCTET-STREAM]},MULTIPART/PARALLEL[TEXT/PLAIN,TEXT/X-UU]]");
}

// Children are parsed by a second read of their bytes. A stream that fails then leaves them opaque
// parts; running out of memory or a programming error is no failure of the message and passes on.
TEST(RfcMessageParser, AChildThatCannotBeReadStaysOpaque) {
  // For each failure kind the raising stream knows, it throws only when bytes are read a second
  // time, which is when children are parsed. A handled failure leaves the MESSAGE/RFC822 and
  // MULTIPART/PARALLEL parts with no children and no embedded message. Any other failure must
  // leave RfcParseMessage as an exception.
  const std::string text = ReadFixture(QUILLON_TEST_DATA, "nested.eml");
  for (const testing::RaisedFailure& raised : testing::RaisedFailures()) {
    testing::RaisingStream stream(text, raised.failure, testing::RaiseOn::kReread);
    if (raised.handled) {
      std::unique_ptr<TRFCMessage> message;
      ASSERT_NO_THROW(message = RfcParseMessage(stream)) << raised.name;
      EXPECT_EQ(Tree(message->Root()),
                "MULTIPART/MIXED[TEXT/PLAIN,MESSAGE/RFC822,MULTIPART/PARALLEL]")
          << raised.name;
    } else {
      EXPECT_ANY_THROW(RfcParseMessage(stream)) << raised.name;
    }
  }
}

// Follows the chain while a message's root has exactly one child and that child holds an embedded
// message, and counts the steps.
int EmbeddedDepth(const TRFCMessage& message) {
  int depth = 0;
  for (const TRFCMessage* m = &message;
       m->Root().Children().size() == 1 && m->Root().Children()[0]->Embedded() != nullptr;
       m = m->Root().Children()[0]->Embedded())
    ++depth;
  return depth;
}

// Counts how many parts along the first-child path have children at all.
int MultipartDepth(const TRFCMessagePart& part) {
  int depth = 0;
  for (const TRFCMessagePart* p = &part; !p->Children().empty(); p = p->Children()[0].get())
    ++depth;
  return depth;
}

// Hostile nesting stops at the limit: deeper messages stay opaque parts.
TEST(RfcMessageParser, NestingIsLimited) {
  std::string messages;
  // 2000 levels is far past kMaxNesting, so the count must stop at the limit rather than follow
  // the input.
  for (int i = 0; i < 2000; ++i) messages += "Content-Type: message/rfc822\r\n\r\n";
  messages += "Subject: innermost\r\n\r\ntext\r\n";
  TParsed embedded(messages);
  EXPECT_EQ(EmbeddedDepth(*embedded.message), TRFCMessageParser::kMaxNesting);

  std::string multiparts;
  for (int i = 0; i < 2000; ++i)
    multiparts += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b" +
                  std::to_string(i) + "\r\n";
  TParsed nested(multiparts);
  // Counted this way, the multipart chain reaches kMaxNesting + 1 parts that have children.
  EXPECT_EQ(MultipartDepth(nested.message->Root()), TRFCMessageParser::kMaxNesting + 1);
}

// A message's own "X-Content-File" fields stay ordinary fields: neither the parser nor a copy of
// the part's properties into a new part ties the part to a local file.
TEST(RfcMessageParser, ContentFileIsNeverTakenFromTheMessage) {
  TParsed parsed(
      "X-Content-File: /etc/passwd\r\n"
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
      "--b\r\n"
      "X-Content-File: /etc/shadow\r\n\r\n"
      "data\r\n"
      "--b--\r\n");
  TRFCMessagePart& root = parsed.message->Root();
  TRFCMessagePart& part = *root.Children().at(0);
  EXPECT_EQ(root.ContentFile(), "");
  EXPECT_EQ(part.ContentFile(), "");
  // The message's own field stays among its headers with its value untouched.
  EXPECT_EQ(root.headers.Value(0), "/etc/passwd");
  EXPECT_EQ(part.headers.Name(0), "X-Content-File");

  // Numbered properties from elsewhere (a stream form, a plain container) carry no file either.
  TDataContainer plain;
  // A path stored under a numbered property in a plain container goes through both LoadFromStream
  // and Assign. Neither one makes it the part's content file.
  plain.SetStr(54, "/etc/passwd");
  TMemoryStream stream;
  plain.SaveToStream(stream);
  stream.SetPosition(0);
  TRFCMessagePart loaded;
  ASSERT_TRUE(loaded.LoadFromStream(stream));
  EXPECT_EQ(loaded.ContentFile(), "");
  TRFCMessagePart assigned;
  assigned.Assign(&plain);
  EXPECT_EQ(assigned.ContentFile(), "");
}

// Only the caller that spooled a part's content names its file, and only inside its folder.
TEST(RfcMessageParser, ASpooledFileIsSetByItsWriterOnly) {
  // Only a single plain file name is accepted. An empty name, ".", "..", any slash or backslash,
  // an absolute path and an embedded NUL byte are all refused, while "..part" is an ordinary name
  // and passes.
  struct Case {
    std::string_view name;
    const char* path;  // nullptr: refused
  } cases[] = {
      {"part1.tmp", "/var/spool/part1.tmp"},
      {"..part", "/var/spool/..part"},
      {"", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"../../etc/passwd", nullptr},
      {"sub/part", nullptr},
      {"/etc/passwd", nullptr},
      {"..\\..\\boot.ini", nullptr},
      {std::string_view("part\0.tmp", 9), nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<TSpooledFile> file = TSpooledFile::InFolder("/var/spool", c.name);
    ASSERT_EQ(file.has_value(), c.path != nullptr) << c.name;
    if (file) {
      EXPECT_EQ(file->Path(), c.path) << c.name;
    }
  }
  // A folder that already ends in '/' gets no second separator.
  EXPECT_EQ(TSpooledFile::InFolder("/var/spool/", "m.eml")->Path(), "/var/spool/m.eml");

  TParsed parsed("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\ndata\r\n--b--\r\n");
  TRFCMessagePart& part = *parsed.message->Root().Children().at(0);
  part.SetContentFile(*TSpooledFile::InFolder("/var/spool", "part1.tmp"));
  EXPECT_EQ(part.ContentFile(), "/var/spool/part1.tmp");
  // A copy of the message keeps it; clearing the part drops it.
  TRFCMessage copy;
  // Assign carries the content file over to the copied part.
  copy.Assign(parsed.message.get());
  EXPECT_EQ(copy.Root().Children().at(0)->ContentFile(), "/var/spool/part1.tmp");
  part.Clear();
  EXPECT_EQ(part.ContentFile(), "");
}

// Without a closing delimiter the last part runs to the end of the stream. Its AbsoluteOffset plus
// its size equals the text length, and it keeps the final line, which has no line break.
TEST(RfcMessageParser, UnclosedMultipartRunsToTheEnd) {
  const std::string text =
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
      "--b\r\n\r\none\r\n"
      "--b\r\nContent-Type: text/html\r\n\r\ntwo\r\nthree";
  TParsed parsed(text);
  const TRFCMessagePart& root = parsed.message->Root();
  ASSERT_EQ(root.ChildCount(), 2);
  EXPECT_EQ(Decoded(root.Part(0)), "one");
  EXPECT_EQ(Decoded(root.Part(1)), "two\r\nthree");
  EXPECT_EQ(root.Part(1).AbsoluteOffset() + root.Part(1).size, static_cast<int64_t>(text.size()));
  EXPECT_EQ(root.Part(1).MediaType(), "TEXT/HTML");
}

// Every body follows the same multipart header with boundary "b". Decoded parts are joined with
// "|", so an empty part shows as nothing before the "|".
TEST(RfcMessageParser, DelimiterEdgeCases) {
  struct Case {
    const char* body;
    const char* contents;  // decoded parts joined by "|"
  };
  const Case cases[] = {
      // The last line exactly the delimiter closes; trailing blanks are allowed.
      {"--b\r\n\r\nx\r\n--b", "x"},
      {"--b \t\r\n\r\nx\r\n--b-- \r\nepilogue\r\n--b\r\n\r\nignored", "x"},
      // A line that only starts like a delimiter is content.
      {"--b\r\n\r\n--bx\r\n--b--", "--bx"},
      // A part whose header meets the next delimiter has no content.
      {"--b\r\nContent-Type: text/plain\r\n--b\r\n\r\ny\r\n--b--", "|y"},
  };
  for (const Case& c : cases) {
    TParsed parsed(std::string("Content-Type: multipart/mixed; boundary=b\r\n\r\n") + c.body);
    std::string contents;
    const TRFCMessagePart& root = parsed.message->Root();
    for (int i = 0; i < root.ChildCount(); ++i) contents += (i ? "|" : "") + Decoded(root.Part(i));
    EXPECT_EQ(contents, c.contents) << c.body;
  }
}

// Inside multipart/digest, a part without a Content-Type becomes MESSAGE/RFC822 and is parsed as
// an embedded message. A part with an explicit text/plain keeps that type.
TEST(RfcMessageParser, DigestPartsDefaultToMessages) {
  TParsed parsed(
      "Content-Type: multipart/digest; boundary=d\r\n\r\n"
      "--d\r\n\r\nFrom: a@b\r\nSubject: inner\r\n\r\nhi\r\n"
      "--d\r\nContent-Type: text/plain\r\n\r\nplain\r\n--d--\r\n");
  const TRFCMessagePart& root = parsed.message->Root();
  EXPECT_EQ(Tree(root), "MULTIPART/DIGEST[MESSAGE/RFC822{TEXT/PLAIN[TEXT/PLAIN]},TEXT/PLAIN]");
  EXPECT_EQ(root.Part(0).Embedded()->GetStr(rfc_prop::kSubject), "inner");
}

// The two leading blank lines take 4 bytes, so the root starts at offset 4. Its 7 header lines
// are: Subject, Content-Transfer-Encoding, the two lines of X-Unfolded, "not a field", "Empty:"
// and the blank line. Only X-Unfolded ends up in headers, with its lines joined by a blank.
TEST(RfcMessageParser, SinglePartMessage) {
  const std::string text =
      "\r\n\r\nSubject: leading blank lines\r\nContent-Transfer-Encoding: base64\r\n"
      "X-Unfolded: a\r\n\tb\r\nnot a field\r\nEmpty:\r\n\r\nSGVsbG8=\r\n";
  TParsed parsed(text);
  const TRFCMessagePart& root = parsed.message->Root();
  EXPECT_EQ(root.offset, 4);
  EXPECT_EQ(root.header_lines, 7);
  ASSERT_EQ(root.ChildCount(), 1);
  const TRFCMessagePart& body = root.Part(0);
  // The body part starts at the same absolute offset as the root. Decoding the root gives the same
  // base64-decoded bytes as decoding the body.
  EXPECT_EQ(body.AbsoluteOffset(), 4);
  EXPECT_EQ(body.GetStr(rfc_prop::kEncoding), "BASE64");
  EXPECT_EQ(Decoded(body), "Hello");
  EXPECT_EQ(Decoded(root), "Hello");
  ASSERT_EQ(root.headers.Count(), 1);
  EXPECT_EQ(root.headers.Value(0), "a b");
}

// Priorities come out as "1" to "5". High and urgent map to 2, Lowest maps to 5 and "X-Priority:
// 4" stays 4, while 7 is out of range and falls back to 3, like normal.
TEST(RfcMessageParser, Priorities) {
  struct Case {
    const char* field;
    const char* priority;
  };
  const Case cases[] = {
      {"X-Priority: 3 (Normal)", "3"},  {"X-Priority: 1 (Highest)", "1"},
      {"X-MSMail-Priority: High", "2"}, {"Priority: urgent", "2"},
      {"X-Priority: 4", "4"},           {"X-Priority: Lowest", "5"},
      {"X-Priority: 7", "3"},           {"Priority: normal", "3"},
  };
  for (const Case& c : cases) {
    TParsed parsed(std::string(c.field) + "\r\n\r\n");
    EXPECT_EQ(parsed.message->GetStr(rfc_prop::kPriority), c.priority) << c.field;
  }
}

}  // namespace
}  // namespace quillon
