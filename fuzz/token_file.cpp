// Reads the input as a token file. A refused file must say why and leave the caller's list
// alone; an accepted one must be written back to a text that reads again to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "standins/token/store/token_file.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace quillon::token;

using quillon::testing::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<TokenRecord> tokens(1);
  tokens[0].serial_number = "untouched";
  std::string error;
  if (!ParseTokenFile(text, tokens, error)) {
    Check(!error.empty());
    Check(tokens.size() == 1 && tokens[0].serial_number == "untouched");
    return 0;
  }
  Check(tokens.size() <= kMaxTokens);
  const std::string written = FormatTokenFile(tokens);
  std::vector<TokenRecord> again;
  Check(ParseTokenFile(written, again, error));
  Check(again.size() == tokens.size());
  Check(FormatTokenFile(again) == written);
  for (const TokenRecord& token : again) {
    Check(!token.serial_number.empty() && token.serial_number.size() <= kMaxSerialNumberLength);
    Check(token.Sealed() != !token.private_key.empty());
  }
  return 0;
}
