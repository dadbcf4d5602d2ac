// foundation-demo: shows the foundation library at work on the command line. Without a verb it
// runs a short tour; with a verb it runs one operation on the arguments (or standard input).

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/crc32.h"
#include "foundation/hmac_md5.h"
#include "foundation/log_line.h"
#include "foundation/md5.h"
#include "foundation/mime_coder.h"
#include "foundation/password_encoding.h"
#include "foundation/text_encodings.h"
#include "foundation/tld_block.h"
#include "foundation/tld_container.h"
#include "foundation/tld_stream.h"
#include "platform/clock.h"
#include "platform/codepage.h"

namespace {

using namespace quillon;

// Printed for --help; it lists each verb that Run accepts.
const char kUsage[] =
    "Usage: foundation-demo [VERB [ARGS]]\n"
    "Without a verb, runs a short tour of the foundation library.\n"
    "\n"
    "Verbs (TEXT may be '-' to read standard input):\n"
    "  md5 TEXT               MD5 digest in hexadecimal\n"
    "  hmac-md5 KEY TEXT      HMAC-MD5 in hexadecimal\n"
    "  crc32 TEXT             the CRC-32 register (no final inversion) in hexadecimal\n"
    "  base64 TEXT            base64 form of TEXT\n"
    "  unbase64 TEXT          bytes of a base64 text\n"
    "  folder-encode NAME     IMAP folder-name form of a UTF-8 name\n"
    "  folder-decode NAME     UTF-8 name of an IMAP folder-name form\n"
    "  store-password         stored form of a password read from standard input\n"
    "  scramble-password      proxy form of a password read from standard input\n"
    "  log-line KIND TEXT     TEXT as a log line of KIND (1 to 8) at the current time\n"
    "  --help                 this text\n";

// Reads standard input to its end and drops trailing CR and LF characters, so "abc\r\n" gives
// "abc"; line ends inside the text stay.
std::string ReadStdin() {
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Precondition: args[i] exists; each verb calls need before it reads its arguments.
std::string Arg(const std::vector<std::string>& args, size_t i) {
  return args[i] == "-" ? ReadStdin() : args[i];
}

// Eight lowercase hexadecimal digits, zero-padded: 0x1f gives "0000001f".
std::string Hex32(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

void Tour() {
  std::cout << "MD5 self-check: " << (Md5SelfCheck() ? "passed" : "FAILED") << "\n";
  std::cout << "MD5(\"abc\") = " << Md5Hex("abc") << "\n";
  std::cout << "HMAC-MD5(\"Jefe\", \"what do ya want for nothing?\") = "
            << HmacMd5Hex("Jefe", "what do ya want for nothing?") << "\n";
  std::cout << "CRC-32 register of \"123456789\" = " << Hex32(Crc32Register("123456789")) << "\n";
  std::cout << "base64(\"foobar\") = " << Base64Coder().Encode(std::string_view("foobar")) << "\n";

  // The name holds a non-ASCII letter and an '&', both of which the IMAP form has to encode.
  std::u16string name = u"Entw\u00fcrfe/&Co";
  std::cout << "IMAP folder name of \"" << platform::WideToUtf8(name)
            << "\" = " << ImapUtf7Encode(name) << "\n";

  // A user record block as a driver hands it out: the size word, then tagged items.
  TltldStream s;
  // Placeholder for the size word, patched once the items are written.
  s.WriteInt32(uint32_t{0});
  s.WriteStrItem(1, "alice");
  s.WriteStrItem(6, "Alice Example");
  s.WriteIntItem(9, 1);
  // The size excludes the word itself: a 40-byte stream gets 36. memcpy stores it in host byte
  // order.
  uint32_t n = static_cast<uint32_t>(s.Size() - 4);
  std::memcpy(s.Memory(), &n, 4);
  TltldContainer record(s.Memory(), static_cast<size_t>(s.Size()));
  // The listing below shows the block after this change to tag 6, so its reported size can differ
  // from the stream's.
  record.SetField(6, 5, "Alice");
  std::cout << "record block (" << record.Size() << " bytes):";
  // Items begin after the 4-byte size word.
  TltldItemReader items(record.Data() + 4, record.Size() - 4);
  for (TltldItem item; items.Next(item);) {
    std::cout << " [tag " << item.tag << ", " << item.length << " bytes]";
  }
  std::cout << "\n";

  std::cout << "stored form of the password \"secret\" = " << EncryptPassword("secret") << "\n";
  std::cout << FormatLogLine(1, "foundation tour finished", platform::SystemClock().LocalNow())
            << "\n";
}

// main calls this only with at least one argument, so args[0] is the verb.
int Run(const std::vector<std::string>& args) {
  const std::string& verb = args[0];
  // Exactly count arguments must follow the verb; otherwise it throws, and main prints the message
  // and exits with 1.
  auto need = [&](size_t count) {
    if (args.size() != count + 1)
      throw std::invalid_argument("wrong number of arguments for " + verb);
  };
  if (verb == "--help" || verb == "-h" || verb == "help") {
    std::cout << kUsage;
  } else if (verb == "md5") {
    need(1);
    std::cout << Md5Hex(Arg(args, 1)) << "\n";
  } else if (verb == "hmac-md5") {
    need(2);
    std::cout << HmacMd5Hex(Arg(args, 1), Arg(args, 2)) << "\n";
  } else if (verb == "crc32") {
    need(1);
    std::cout << Hex32(Crc32Register(Arg(args, 1))) << "\n";
  } else if (verb == "base64") {
    need(1);
    std::cout << Base64Coder().Encode(std::string_view(Arg(args, 1))) << "\n";
  } else if (verb == "unbase64") {
    need(1);
    auto bytes = Base64Coder().Decode(Arg(args, 1));
    // Decode gives an empty result for text that is not base64.
    if (!bytes) throw std::invalid_argument("not a base64 text");
    // Writes the raw bytes with no newline, since the decoded data may be binary.
    std::cout.write(reinterpret_cast<const char*>(bytes->data()),
                    static_cast<std::streamsize>(bytes->size()));
  } else if (verb == "folder-encode") {
    need(1);
    std::cout << ImapUtf7Encode(platform::Utf8ToWide(Arg(args, 1))) << "\n";
  } else if (verb == "folder-decode") {
    need(1);
    std::cout << platform::WideToUtf8(ImapUtf7Decode(Arg(args, 1))) << "\n";
  } else if (verb == "store-password") {
    // Takes no arguments; the password is all of standard input, with trailing line ends dropped.
    need(0);
    std::cout << EncryptPassword(ReadStdin()) << "\n";
  } else if (verb == "scramble-password") {
    need(0);
    std::cout << ScramblePassword(ReadStdin()) << "\n";
  } else if (verb == "log-line") {
    need(2);
    // KIND is read with std::stoi directly, so '-' is not taken as standard input here; a
    // non-number makes stoi throw, which main turns into status 1.
    std::cout << FormatLogLine(std::stoi(args[1]), Arg(args, 2), platform::SystemClock().LocalNow())
              << "\n";
  } else {
    throw std::invalid_argument("unknown verb '" + verb + "' (see --help)");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A program whose MD5 is wrong cannot log on to a server; it stops before doing anything.
  if (!Md5SelfCheck()) return 3;
  try {
    if (argc < 2) {
      Tour();
      return 0;
    }
    // argv[0] is dropped, so the verb becomes args[0].
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "foundation-demo: " << e.what() << "\n";
    return 1;
  }
}
