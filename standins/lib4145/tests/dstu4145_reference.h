#pragma once
// Numbers of the DSTU 4145 reference files (testsupport/reference_data.h) as the library's number
// records: the files write them in hexadecimal, most significant digit first; the library takes
// them least significant byte first.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/gost/lib4145.h"
#include "foundation/ascii_text.h"
#include "testsupport/reference_data.h"

namespace quillon::testing {

// A number written most significant digit first, as a record of `length` bytes (0: as many as
// the digits need).
inline L4145Number NumberOfHex(const std::string& hex, uint32_t length = 0) {
  const std::string even = hex.size() % 2 != 0 ? "0" + hex : hex;
  std::vector<uint8_t> bytes = BytesOfHex(even);
  std::vector<uint8_t> le(bytes.rbegin(), bytes.rend());
  if (length == 0) length = static_cast<uint32_t>(le.size());
  while (le.size() > length && le.back() == 0) le.pop_back();
  if (le.size() > length || length > L4145_MAX_NUMBER_BYTES) {
    throw std::runtime_error("number too long: " + hex);
  }
  L4145Number number{};
  number.length = length;
  for (size_t i = 0; i < le.size(); ++i) number.bytes[i] = le[i];
  return number;
}

// The value of a record, most significant digit first, upper case, without leading zeros.
inline std::string HexOfNumber(const L4145Number& number) {
  std::string hex;
  for (uint32_t i = number.length; i-- > 0;) AppendHex(hex, number.bytes[i], HexCase::kUpper);
  const size_t first = hex.find_first_not_of('0');
  return first == std::string::npos ? "0" : hex.substr(first);
}

}  // namespace quillon::testing
