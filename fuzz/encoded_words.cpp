// Decodes the input as a header value with encoded words. Besides memory faults, a finding is a
// result longer than the value (every encoded word is longer than its text in the code page), or
// a value without "=?" that does not come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mailtools/message/rfc_encoded_words.h"
#include "testsupport/fuzz_check.h"

namespace {

using quillon::testing::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  const std::string decoded = quillon::RfcDecodeEncodedWords(value);
  Check(decoded.size() <= value.size());
  if (value.find("=?") == std::string_view::npos) Check(decoded == value);
  return 0;
}
