#pragma once
// Reads the DSTU 4145 reference files: records of "key value" lines, each record opened by its
// first key ("index" for curves, "curve" for known answers); blank lines and # comments skipped.
// Numbers there are hexadecimal, most significant digit first; the library takes them least
// significant byte first.

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "standins/lib4145/lib4145.h"

namespace quillon::testing {

using Record = std::map<std::string, std::string>;

inline std::vector<Record> ReadRecords(const std::string& path, const std::string& opening_key) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<Record> records;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string key, value;
    fields >> key;
    std::getline(fields >> std::ws, value);
    if (key == opening_key) records.emplace_back();
    if (records.empty()) throw std::runtime_error("value before the first record: " + line);
    records.back()[key] = value;
  }
  return records;
}

inline const std::string& Field(const Record& record, const std::string& key) {
  const auto it = record.find(key);
  if (it == record.end()) throw std::runtime_error("missing " + key);
  return it->second;
}

// Bytes of a hexadecimal text in the order written.
inline std::vector<uint8_t> BytesOfHex(const std::string& hex) {
  if (hex.size() % 2 != 0) throw std::runtime_error("odd hex length: " + hex);
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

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
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (uint32_t i = number.length; i-- > 0;) {
    hex.push_back(kDigits[number.bytes[i] >> 4]);
    hex.push_back(kDigits[number.bytes[i] & 15]);
  }
  const size_t first = hex.find_first_not_of('0');
  return first == std::string::npos ? "0" : hex.substr(first);
}

inline std::string ReferencePath(const std::string& name) {
  return std::string(QUILLON_REFERENCE_DATA) + "/" + name;
}

}  // namespace quillon::testing
