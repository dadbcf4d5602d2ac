#pragma once
// The byte code the server executes. Numbers are 32-bit little-endian; jump displacements are
// signed and counted from the end of the displacement field.

#include <cstdint>

namespace quillon::sieve {

enum SieveOpcode : uint8_t {
  kOpJump = 1,
  kOpJumpIfTrue = 2,
  kOpJumpIfFalse = 3,
  kOpStop = 4,
  kOpReject = 5,
  kOpFileinto = 6,
  kOpRedirect = 7,
  kOpKeep = 8,
  kOpDiscard = 9,
  kOpAddress = 10,
  kOpEnvelope = 11,
  kOpExists = 12,
  kOpFalse = 13,
  kOpHeader = 14,
  kOpSize = 15,
  kOpTrue = 16,
  kOpSpamtest = 17,
  kOpVirustest = 18,
  kOpFileintoCopy = 19,
  kOpRedirectCopy = 20,
};

// Option codes after a test's opcode: match types are their own codes.
inline constexpr uint8_t kOptComparator = 4;
inline constexpr uint8_t kSizeOver = 8;
inline constexpr uint8_t kSizeUnder = 9;

// Strings: a length byte up to kMaxShortString, else kLongString and a 32-bit length.
inline constexpr uint8_t kMaxShortString = 253;
inline constexpr uint8_t kListEnd = 0xFE;
inline constexpr uint8_t kLongString = 0xFF;
// Ends the options of a test, and the code bytes of address headers and envelope parts.
inline constexpr uint8_t kOptionsEnd = 0;

}  // namespace quillon::sieve
