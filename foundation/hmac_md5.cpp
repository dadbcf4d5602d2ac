#include "foundation/hmac_md5.h"

#include <cstdint>
#include <cstring>

#include "foundation/secret.h"

namespace quillon {

Md5Digest HmacMd5(std::string_view key, std::string_view text) {
  constexpr size_t kBlock = 64;
  uint8_t pad[kBlock] = {};
  if (key.size() > kBlock) {
    Md5Digest hashed = Md5Sum(key);
    std::memcpy(pad, hashed.data(), hashed.size());
    Wipe(hashed);
  } else if (!key.empty()) {
    std::memcpy(pad, key.data(), key.size());
  }

  for (uint8_t& b : pad) b ^= 0x36;
  TMd5 md5;
  md5.Update(pad, kBlock);
  md5.Update(text);
  Md5Digest inner = md5.Final();

  // 0x36 ^ 0x6A == 0x5C: turns the inner pad into the outer one without keeping the key around.
  for (uint8_t& b : pad) b ^= 0x6A;
  md5.Reset();
  md5.Update(pad, kBlock);
  md5.Update(inner);
  Md5Digest result = md5.Final();

  Wipe(pad);
  Wipe(inner);
  return result;
}

std::string HmacMd5Hex(std::string_view key, std::string_view text) {
  return DigestToHex(HmacMd5(key, text));
}

}  // namespace quillon
