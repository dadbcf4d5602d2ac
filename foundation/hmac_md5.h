#pragma once
// HMAC-MD5 (RFC 2104, block size 64): the keyed digest of the control connection's logon proofs.

#include <string>
#include <string_view>

#include "foundation/md5.h"

namespace quillon {

// A key longer than 64 bytes is replaced by its MD5 digest; an empty key is a block of zeros.
Md5Digest HmacMd5(std::string_view key, std::string_view text);

// The HMAC-MD5 as 32 lower-case hexadecimal characters.
std::string HmacMd5Hex(std::string_view key, std::string_view text);

}  // namespace quillon
