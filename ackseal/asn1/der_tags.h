#pragma once
// Identifier octet constants of the DER codec: class bits, the constructed bit and the universal
// tag numbers the plug-in reads and writes.

#include <cstdint>

namespace quillon::ackseal {

inline constexpr uint8_t kClassUniversal = 0x00;
inline constexpr uint8_t kClassApplication = 0x40;
inline constexpr uint8_t kClassContext = 0x80;
inline constexpr uint8_t kClassPrivate = 0xC0;
inline constexpr uint8_t kConstructed = 0x20;

inline constexpr uint8_t kTagEndOfContents = 0;
inline constexpr uint8_t kTagBoolean = 1;
inline constexpr uint8_t kTagInteger = 2;
inline constexpr uint8_t kTagBitString = 3;
inline constexpr uint8_t kTagOctetString = 4;
inline constexpr uint8_t kTagNull = 5;
inline constexpr uint8_t kTagOid = 6;
inline constexpr uint8_t kTagEnumerated = 10;
inline constexpr uint8_t kTagUtf8String = 12;
inline constexpr uint8_t kTagSequence = 16;
inline constexpr uint8_t kTagSet = 17;
inline constexpr uint8_t kTagNumericString = 18;
inline constexpr uint8_t kTagPrintableString = 19;
inline constexpr uint8_t kTagT61String = 20;
inline constexpr uint8_t kTagIa5String = 22;
inline constexpr uint8_t kTagUtcTime = 23;
inline constexpr uint8_t kTagGeneralizedTime = 24;
inline constexpr uint8_t kTagUniversalString = 28;
inline constexpr uint8_t kTagBmpString = 30;

// Whole identifier octets of the constructed universal types.
inline constexpr uint8_t kSequenceByte = kConstructed | kTagSequence;  // 30
inline constexpr uint8_t kSetByte = kConstructed | kTagSet;            // 31

// Nesting limit for everything the reader walks recursively (segmented strings, skipped
// indefinite-length elements) and for recursive object decoders (DecodeDepthGuard).
inline constexpr int kMaxNestingDepth = 64;

}  // namespace quillon::ackseal
