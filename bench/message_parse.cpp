// Splitting a 50 MiB Unix mailbox of MIME messages and parsing every message down to its last
// part: our mailbox reader and message parser against GMime 3's mbox parser, both over the same
// bytes in memory. Counters: MiB/s of each side and the ratio ours / GMime (above 1 is faster),
// plus the time our split and our parse take apart.
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/bench_input.h"

#include "foundation/mime_coder.h"
#include "foundation/stream.h"
#include "mailtools/message/rfc_message_parser.h"
#include "mailtools/message/rfc_transfer.h"
#include "mailtools/message/unix_mbox_reader.h"

namespace {

using namespace quillon;
using Clock = std::chrono::steady_clock;

// 50 << 20 = 52,428,800 bytes. Mailbox keeps appending messages until it reaches at least this
// size, so the last message overshoots it.
constexpr size_t kMailboxSize = 50u << 20;

// Splits the encoding into 76-character lines, each ending in "\n"; the last line may be shorter.
// The reserve allows two extra bytes per 76 characters, more than the one newline each line adds.
// For example, 152 characters become 154 bytes.
std::string Base64Lines(const std::vector<uint8_t>& bytes) {
  const std::string text = Base64Coder().Encode(bytes);
  std::string out;
  out.reserve(text.size() + text.size() / 38);
  for (size_t i = 0; i < text.size(); i += 76) {
    out.append(text, i, 76);
    out += "\n";
  }
  return out;
}

// A 32-bit linear congruential step (wrapping modulo 2^32) picks each word by (x >> 16) % 15. Some
// words hold bytes above 0x7F or an "=", which quoted-printable must encode. A line breaks once
// its column passes 70. The output stops at the first word that reaches size, then gets a final
// newline.
std::string ProseText(uint32_t seed, size_t size) {
  static const char* const kWords[] = {"the",      "message", "parser",  "reads",    "every",
                                       "header",   "field",   "caf\xE9", "na\xEFve", "=",
                                       "boundary", "line",    "quoted",  "text",     "part"};
  std::string out;
  uint32_t x = seed;
  size_t column = 0;
  while (out.size() < size) {
    x = x * 1103515245 + 12345;
    const char* word = kWords[(x >> 16) % 15];
    out += word;
    column += std::string_view(word).size() + 1;
    if (column > 70) {
      out += "\n";
      column = 0;
    } else {
      out += " ";
    }
  }
  return out + "\n";
}

// Newlines become CRLF before encoding and every CR is dropped afterwards, so the encoded text
// keeps the mailbox's bare "\n" line ends.
std::string QuotedPrintable(const std::string& text) {
  std::string crlf;
  for (char ch : text) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  std::string out;
  for (char ch : RfcEncodeQuotedPrintable(crlf))
    if (ch != '\r') out += ch;
  return out + "\n";
}

// One MIME message: a text part, a quoted-printable part and a base64 attachment; every fifth
// message nests a multipart/alternative, every seventh forwards a message/rfc822.
std::string MimeMessage(uint32_t n) {
  // The boundary includes n, so a forwarded message never shares the outer message's boundary.
  const std::string boundary = "=_outer_" + std::to_string(n);
  std::string m;
  m += "Return-Path: <sender" + std::to_string(n) + "@example.com>\n";
  m += "Received: from mail.example.com (mail.example.com [192.0.2.1])\n\tby mx.example.org "
       "with ESMTP id " +
       std::to_string(n * 7919) +
       "\n\tfor <rcpt@example.org>; Tue, 1 Jul "
       "2003 10:52:37 +0200\n";
  m += "From: \"Sender Number " + std::to_string(n) + "\" <sender" + std::to_string(n) +
       "@example.com>\n";
  m += "To: Receiver <rcpt@example.org>, other@example.net\n";
  m += "Cc: \"Doe, Jane\" <jane@example.com>\n";
  m += "Subject: Benchmark message " + std::to_string(n) + "\n";
  m += "Date: Tue, 1 Jul 2003 10:52:37 +0200\n";
  m += "Message-ID: <" + std::to_string(n) + ".bench@example.com>\n";
  m += "MIME-Version: 1.0\n";
  m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n";
  m += "This is a multi-part message in MIME format.\n\n";
  m += "--" + boundary +
       "\nContent-Type: text/plain; charset=us-ascii\n"
       "Content-Transfer-Encoding: 7bit\n\n" +
       ProseText(n, 800 + n % 1500);
  // A message whose n is a multiple of 5 gets a multipart/alternative holding quoted-printable
  // text and HTML parts. Any other message gets one quoted-printable text part.
  if (n % 5 == 0) {
    const std::string inner = "=_alt_" + std::to_string(n);
    m += "--" + boundary + "\nContent-Type: multipart/alternative; boundary=\"" + inner +
         "\"\n\n--" + inner +
         "\nContent-Type: text/plain; charset=iso-8859-1\n"
         "Content-Transfer-Encoding: quoted-printable\n\n" +
         QuotedPrintable(ProseText(n + 1, 2000)) + "--" + inner +
         "\nContent-Type: text/html; charset=iso-8859-1\n"
         "Content-Transfer-Encoding: quoted-printable\n\n" +
         QuotedPrintable("<html><body>" + ProseText(n + 2, 3000) + "</body></html>") + "--" +
         inner + "--\n";
  } else {
    m += "--" + boundary +
         "\nContent-Type: text/plain; charset=iso-8859-1\n"
         "Content-Transfer-Encoding: quoted-printable\n\n" +
         QuotedPrintable(ProseText(n + 3, 2500));
  }
  // A multiple of 7 also forwards a message with its own multipart body and a base64 attachment; n
  // = 35 gets both extras.
  if (n % 7 == 0) {
    m += "--" + boundary +
         "\nContent-Type: message/rfc822\n\n"
         "From: Forwarded <fwd@example.com>\nTo: rcpt@example.org\nSubject: inner " +
         std::to_string(n) +
         "\nDate: Mon, 30 Jun 2003 09:00:00 -0700\nMIME-Version: 1.0\n"
         "Content-Type: multipart/mixed; boundary=\"inner\"\n\n--inner\nContent-Type: "
         "text/plain\n\n" +
         ProseText(n + 4, 1200) +
         "--inner\nContent-Type: application/octet-stream; name=\"a.bin\"\n"
         "Content-Transfer-Encoding: base64\n\n" +
         Base64Lines(bench::PseudoRandomBytes(3000 + n % 4000, n)) + "--inner--\n";
  }
  // The attachment is 2000 to 31999 raw bytes. The unsigned multiply wraps modulo 2^32 before the
  // % 30000.
  m += "--" + boundary + "\nContent-Type: application/octet-stream; name=\"file" +
       std::to_string(n) +
       ".bin\"\nContent-Transfer-Encoding: base64\n"
       "Content-Disposition: attachment; filename=\"file" +
       std::to_string(n) + ".bin\"\n\n" +
       Base64Lines(bench::PseudoRandomBytes(2000 + (n * 2654435761u) % 30000, n + 99));
  m += "--" + boundary + "--\n";
  return m;
}

// Built once. Each message follows a "From " separator line and ends with a blank line; n starts
// at 1.
const std::string& Mailbox() {
  static const std::string mailbox = [] {
    std::string box;
    box.reserve(kMailboxSize + (1 << 20));
    for (uint32_t n = 1; box.size() < kMailboxSize; ++n) {
      box += "From sender" + std::to_string(n) + "@example.com Tue Jul  1 10:52:37 2003\n";
      box += MimeMessage(n);
      box += "\n";
    }
    return box;
  }();
  return mailbox;
}

// Counts a part plus all of its descendants, recursively.
int CountParts(const TRFCMessagePart& part) {
  int count = 1;
  for (int i = 0; i < part.ChildCount(); ++i) count += CountParts(part.Part(i));
  return count;
}

// The foreach callback bumps the counter and descends into the message inside a message/rfc822
// part. The count starts at 1 for the top message.
void CountGMimePart(GMimeObject*, GMimeObject* part, gpointer data) {
  ++*static_cast<int*>(data);
  if (GMIME_IS_MESSAGE_PART(part)) {
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
    if (inner != nullptr) g_mime_message_foreach(inner, CountGMimePart, data);
  }
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void MailboxSplitAndParse(benchmark::State& state) {
  const std::string& box = Mailbox();
  // GMime must be initialised before any of its objects are made.
  g_mime_init();
  // Filled once and rewound at the start of every iteration.
  TMemoryStream source;
  source.WriteBuffer(box.data(), static_cast<int64_t>(box.size()));
  // One copy of the mailbox serves every GMime pass. It is unreferenced after the loop.
  GByteArray* array = g_byte_array_new();
  g_byte_array_append(array, reinterpret_cast<const guint8*>(box.data()),
                      static_cast<guint>(box.size()));

  // Seconds and counts add up over all iterations and are divided by the iteration count at the
  // end.
  double ours = 0, split = 0, parse = 0, reference = 0;
  int64_t our_messages = 0, our_parts = 0, gmime_messages = 0, gmime_parts = 0;
  for (auto _ : state) {
    // Ours: split into a reused message stream, parse, walk every part.
    const Clock::time_point start = Clock::now();
    source.SetPosition(0);
    TUnixMBoxReader reader;
    reader.Open(source);
    TMemoryStream message;
    TRFCMessageParser parser;
    // Receives the separator's date, which nothing here reads.
    double date = 0;
    for (;;) {
      // Split and parse times per message are taken apart. The clock calls themselves fall inside
      // the ours total.
      const Clock::time_point before_split = Clock::now();
      if (!reader.ReadNext(message, date)) break;
      const Clock::time_point before_parse = Clock::now();
      // One parser serves every message. The counts are taken from the returned message before the
      // next Parse.
      TRFCMessage& parsed = parser.Parse(message);
      our_parts += CountParts(parsed.Root());
      ++our_messages;
      const Clock::time_point after = Clock::now();
      split += Seconds(before_parse - before_split);
      parse += Seconds(after - before_parse);
    }
    ours += Seconds(Clock::now() - start);

    // GMime: its mbox parser over the same bytes, walking every part.
    const Clock::time_point gstart = Clock::now();
    GMimeStream* stream = g_mime_stream_mem_new_with_byte_array(array);
    // Without ownership, unreferencing the stream leaves the shared byte array intact for the next
    // iteration.
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream), FALSE);
    GMimeParser* gparser = g_mime_parser_new_with_stream(stream);
    g_mime_parser_set_format(gparser, GMIME_FORMAT_MBOX);
    // Ends at the end of the stream, or at the first message GMime cannot construct.
    while (!g_mime_parser_eos(gparser)) {
      GMimeMessage* m = g_mime_parser_construct_message(gparser, nullptr);
      if (m == nullptr) break;
      int parts = 1;
      g_mime_message_foreach(m, CountGMimePart, &parts);
      gmime_parts += parts;
      ++gmime_messages;
      g_object_unref(m);
    }
    g_object_unref(gparser);
    g_object_unref(stream);
    reference += Seconds(Clock::now() - gstart);
  }
  g_byte_array_unref(array);

  // If GMime takes 2 s and ours 1 s, ratio is 2 / 1 = 2.
  const double mib = static_cast<double>(box.size()) / (1 << 20) * state.iterations();
  state.counters["ours_MiBps"] = mib / ours;
  state.counters["gmime_MiBps"] = mib / reference;
  state.counters["ratio"] = reference / ours;
  state.counters["our_split_s"] = split / state.iterations();
  state.counters["our_parse_s"] = parse / state.iterations();
  // Each iteration reads the same bytes, so the integer division gives the exact per-pass count.
  state.counters["messages"] = static_cast<double>(our_messages / state.iterations());
  state.counters["gmime_messages"] = static_cast<double>(gmime_messages / state.iterations());
  state.counters["parts"] = static_cast<double>(our_parts / state.iterations());
  state.counters["gmime_parts"] = static_cast<double>(gmime_parts / state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(box.size()) * state.iterations());
}

// A fixed 3 iterations, since each one splits and parses 50 MiB twice.
BENCHMARK(MailboxSplitAndParse)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
