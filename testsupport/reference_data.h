#pragma once
// Published reference data of the GOST 34.311 hash and the DSTU 4145 curves (testsupport/data),
// which the tests of the plug-in's signature cryptography and of the stand-in curve library both
// read: the files and the record format of the curve files.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quillon::testing {

// The full path of a file of testsupport/data.
std::string ReferencePath(const std::string& name);

// A record of "key value" lines. A record is opened by its first key ("index" for curves, "curve"
// for known answers); blank lines and # comments are skipped.
using Record = std::map<std::string, std::string>;

// Throws std::runtime_error for a file that cannot be read or a value before the first record.
std::vector<Record> ReadRecords(const std::string& path, const std::string& opening_key);

// Throws std::runtime_error when the record lacks the key.
const std::string& Field(const Record& record, const std::string& key);

// Bytes of a hexadecimal text in the order written; throws std::runtime_error for an odd length
// or a character that is not a digit.
std::vector<uint8_t> BytesOfHex(const std::string& hex);

}  // namespace quillon::testing
