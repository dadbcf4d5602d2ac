#pragma once
// The key columns of a stored record and the column value a lookup key finds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/tld_container.h"

#include "record_kinds.h"

namespace quillon::sqldrv {

struct RecordKey {
  // Unique within the data set: an upper-cased name, a 4-byte number or an 8-byte message number.
  std::optional<std::string> key;
  // Tag 1 of kinds that keep a number; unique within the data set.
  std::optional<int32_t> number;
};

// The key columns of a clean record block. False with a reason when the key field is missing,
// empty, or not of its size.
bool MakeRecordKey(const RecordKind& kind, const TltldContainer& block, RecordKey& out,
                   std::string& error);

// The key column that a caller's lookup key (the bytes of its counted value) matches, or nullopt
// when no record can have that key.
std::optional<std::string> LookupKey(const RecordKind& kind, std::string_view key);

// A key as it appears in messages: the text of a name, the decimal form of a number.
std::string KeyForMessage(const RecordKind& kind, std::string_view key);

}  // namespace quillon::sqldrv
