#pragma once
// The forms of a GOST 28147-89 substitution table: 128 bytes with one 4-bit entry per byte (8 rows
// of 16, row k = substitution block k), or 64 bytes packed (8 rows of 8 bytes, byte b of a row
// holding entry 2b in its high four bits and entry 2b + 1 in its low four bits), the form of the
// dke element of DSTU 4145 key parameters.

#include <cstddef>
#include <cstdint>
#include <span>

#include "ackseal/asn1/byte_buffer.h"

namespace quillon::ackseal {

inline constexpr size_t kSBoxSize = 128;
inline constexpr size_t kPackedSBoxSize = 64;

// The default table of the plug-in (GOST R 34.11-94 test parameter set), 128-byte form.
ByteBuffer DefaultSBox();
// The same, packed.
ByteBuffer DefaultPackedSBox();

// 64 packed bytes to the 128-byte form; empty for any other length.
ByteBuffer ExpandSBox(std::span<const uint8_t> packed);
// The 128-byte form packed; empty unless it is 128 bytes with every entry in 0..15.
ByteBuffer PackSBox(std::span<const uint8_t> sbox);

}  // namespace quillon::ackseal
