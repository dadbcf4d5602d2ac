#pragma once
// The CRC-32 register: the 32-bit hash of names and identifiers (data-set hashes, name hashes).
// It is the register of the reflected CRC-32 (polynomial 0xEDB88320) after the last byte, started
// at 0xFFFFFFFF and not inverted at the end, i.e. the bitwise complement of the usual CRC-32.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillon {

// No bytes give 0xFFFFFFFF.
uint32_t Crc32Register(std::span<const uint8_t> bytes);
uint32_t Crc32Register(std::string_view text);
// A count of zero or less gives 0xFFFFFFFF.
uint32_t Crc32Register(const void* data, int64_t count);

}  // namespace quillon
