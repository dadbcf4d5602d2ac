/*
 * Reads the reference data files. ReadRecords splits each line that is neither blank nor a #
 * comment into a key and the rest of the line, and starts a new record each time the opening key
 * appears. Field and BytesOfHex turn those values into checked strings and bytes, and every
 * failure throws std::runtime_error.
 */
#include "testsupport/reference_data.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "foundation/ascii_text.h"

namespace quillon::testing {

std::string ReferencePath(const std::string& name) {
  return std::string(QUILLON_REFERENCE_DATA) + "/" + name;
}

std::vector<Record> ReadRecords(const std::string& path, const std::string& opening_key) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<Record> records;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string key, value;
    fields >> key;
    // The value is everything after the key and the blanks that follow it, so it may hold spaces;
    // a line with only a key stores an empty value.
    std::getline(fields >> std::ws, value);
    if (key == opening_key) records.emplace_back();
    if (records.empty()) throw std::runtime_error("value before the first record: " + line);
    // A key that repeats within one record overwrites its earlier value.
    records.back()[key] = value;
  }
  return records;
}

const std::string& Field(const Record& record, const std::string& key) {
  const auto it = record.find(key);
  if (it == record.end()) throw std::runtime_error("missing " + key);
  return it->second;
}

std::vector<uint8_t> BytesOfHex(const std::string& hex) {
  // An odd length is checked here so it gets its own message before quillon::BytesOfHex runs.
  if (hex.size() % 2 != 0) throw std::runtime_error("odd hex length: " + hex);
  std::optional<std::vector<uint8_t>> bytes = quillon::BytesOfHex(hex);
  if (!bytes) throw std::runtime_error("not hexadecimal: " + hex);
  return std::move(*bytes);
}

}  // namespace quillon::testing
