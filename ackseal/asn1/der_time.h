#pragma once
// UTCTime and GeneralizedTime. The writer takes whole seconds since 1970-01-01 00:00:00 UTC and
// uses UTCTime "YYMMDDHHMMSSZ" for the years 1950 to 2049, GeneralizedTime "YYYYMMDDHHMMSSZ"
// otherwise. The reader keeps the text and tag as found; converting the text is a separate step
// that accepts exactly those two forms (a two-digit year below 50 is 20xx, otherwise 19xx).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ackseal/asn1/byte_buffer.h"
#include "ackseal/asn1/der_reader.h"

namespace quillon::ackseal {

struct Asn1Time {
  uint8_t tag = 0;  // kTagUtcTime or kTagGeneralizedTime
  std::string text;
};

// 100-nanosecond units between 1601-01-01 and 1970-01-01 (the FILETIME epoch offset).
inline constexpr int64_t kFileTimeUnixEpoch = 116444736000000000;

// Throws quillon::Error for a moment outside the years 0 to 9999.
ByteBuffer EncodeTime(int64_t unix_seconds);
Asn1Time TimeOf(int64_t unix_seconds);

// A UTCTime or GeneralizedTime element (primitive or segmented), text unchecked.
bool ReadTime(DerData data, size_t& pos, Asn1Time& time);

// Seconds since 1970 of a text in the form its tag requires, with a valid calendar date and
// time of day; none otherwise.
std::optional<int64_t> TimeToUnixSeconds(uint8_t tag, std::string_view text);
std::optional<int64_t> TimeToFileTime(uint8_t tag, std::string_view text);

}  // namespace quillon::ackseal
