#include "mailtools/message/rfc_key.h"

#include <string>

#include "foundation/crc32.h"

namespace quillon {

uint32_t RfcKey(std::string_view text) {
  // Names are short: upper-case them on the stack and hash with the shared register.
  char small[128];
  std::string large;
  char* upper = small;
  if (text.size() > sizeof small) {
    large.resize(text.size());
    upper = large.data();
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    upper[i] = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
  }
  return Crc32Register(std::string_view(upper, text.size()));
}

}  // namespace quillon
