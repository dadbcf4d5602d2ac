#pragma once
// MD4 (RFC 1320), which the NT password hash of NTLM is built on. One-shot only: the hashed
// texts are short.

#include <array>
#include <cstdint>
#include <span>

namespace quillon::ackseal {

using Md4Digest = std::array<uint8_t, 16>;

Md4Digest Md4Sum(std::span<const uint8_t> bytes);

}  // namespace quillon::ackseal
