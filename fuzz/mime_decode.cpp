// Feeds the input to every decoder of outside text: the four 6-bit codings, UTF-7 and UTF-8 to
// the code page, folder names, and both password forms. Besides memory faults, a finding is a
// decoded size beyond what the text can hold, or a round trip that does not give its input back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/mime_coder.h"
#include "foundation/password_encoding.h"
#include "foundation/text_encodings.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace quillon;

using quillon::testing::Check;

// For uuencode and xxencode the padding is an alphabet character, so decoding gives whole groups
// of three bytes: the input followed by zero bytes.
void CheckSame(const TMimeCoder& coder, const std::vector<uint8_t>& in,
               const std::vector<uint8_t>& out) {
  if (coder.Padding() == '=') {
    Check(out == in);
    return;
  }
  Check(out.size() == (in.size() + 2) / 3 * 3);
  Check(std::equal(in.begin(), in.end(), out.begin()));
  Check(std::all_of(out.begin() + in.size(), out.end(), [](uint8_t b) { return b == 0; }));
}

void Codings(std::string_view text) {
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  for (MimeKind kind :
       {MimeKind::Base64, MimeKind::Uuencode, MimeKind::Xxencode, MimeKind::FolderName}) {
    const TMimeCoder coder(kind);
    std::optional<std::vector<uint8_t>> decoded = coder.Decode(text);
    if (decoded) {
      Check(decoded->size() <= text.size() / 4 * 3);
      std::optional<std::vector<uint8_t>> again = coder.Decode(coder.Encode(*decoded));
      Check(again.has_value());
      CheckSame(coder, *decoded, *again);
    }
    const std::string encoded = coder.Encode(bytes);
    Check(encoded.size() == (bytes.size() + 2) / 3 * 4);
    std::optional<std::vector<uint8_t>> back = coder.Decode(encoded);
    Check(back.has_value());
    CheckSame(coder, bytes, *back);
  }
}

void Texts(std::string_view text) {
  Utf7ToAnsi(text, true);
  Utf7ToAnsi(text, false);
  ImapUtf7Decode(text);

  std::u16string wide(text.size() / 2, u'\0');
  for (size_t i = 0; i < wide.size(); ++i)
    wide[i] = static_cast<char16_t>(static_cast<uint8_t>(text[2 * i]) << 8 |
                                    static_cast<uint8_t>(text[2 * i + 1]));
  Check(ImapUtf7Decode(ImapUtf7Encode(wide)) == wide);
  WideToNarrow(wide, '?');
}

void Passwords(std::string_view text) {
  const std::string clear = DecryptPassword(text);
  Check(clear.size() <= text.size());
  Check(DecryptPasswordOrKeep(text) == (clear.empty() ? std::string(text) : clear));
  Check(UnscramblePassword(text).size() <= kMaxScrambledPasswordLength);

  Check(DecryptPassword(EncryptPassword(text)) == text);
  if (text.size() <= kMaxScrambledPasswordLength)
    Check(UnscramblePassword(ScramblePassword(text)) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Codings(text);
  Texts(text);
  Passwords(text);
  return 0;
}
