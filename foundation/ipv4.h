#pragma once
// The one form of an IPv4 address as a 32-bit value, shared by the records, the editors and the
// command-line console: a.b.c.d packs a in the lowest byte and d in the highest, so the value's
// little-endian bytes are the address in network order, which is how record fields store it.
// Every conversion between the value, its four numbers and stored bytes goes through here, so no
// reader or writer can turn an address around.

#include <array>
#include <cstdint>
#include <string>

#include "foundation/little_endian.h"

namespace quillon {

// The value of a.b.c.d.
constexpr uint32_t PackIpv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
         static_cast<uint32_t>(d) << 24;
}

// {a, b, c, d}.
constexpr std::array<uint8_t, 4> Ipv4Numbers(uint32_t address) {
  return {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
          static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)};
}

// The address held in four bytes in network order, and the bytes of an address.
inline uint32_t LoadIpv4(const uint8_t* bytes) {
  return LoadLe32(bytes);
}
inline void StoreIpv4(uint8_t* bytes, uint32_t address) {
  StoreLe32(bytes, address);
}

// "a.b.c.d", also for 0 (callers that show 0 in a form of their own test for it first).
std::string FormatIpv4(uint32_t address);

}  // namespace quillon
