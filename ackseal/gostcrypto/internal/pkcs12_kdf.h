#pragma once
// The PKCS #12 key derivation (RFC 7292, Appendix B.2) over any hash primitive: u is its
// HashSize(), v its BlockLength().

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "ackseal/asn1/byte_buffer.h"
#include "ackseal/gostcrypto/hash_primitive.h"

namespace quillon::ackseal {

// Purpose identifiers.
inline constexpr uint8_t kPkcs12KeyMaterial = 1;
inline constexpr uint8_t kPkcs12InitialVector = 2;
inline constexpr uint8_t kPkcs12MacKey = 3;

// The password as PKCS #12 wants it: a text in the ANSI code page converted to big-endian 16-bit
// characters, followed by two zero bytes.
ByteBuffer Pkcs12Password(std::string_view password);

// size bytes derived from the (already converted) password, salt and iteration count into out.
// False when the hash fails, iterations is below 1 or the hash reports a size or block length
// below 1.
bool Pkcs12DeriveKey(THashPrimitive& hash, std::span<const uint8_t> password,
                     std::span<const uint8_t> salt, int iterations, uint8_t purpose, size_t size,
                     ByteBuffer& out);

}  // namespace quillon::ackseal
