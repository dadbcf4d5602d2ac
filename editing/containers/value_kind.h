#pragma once
// The kinds of value a data container holds under a key, and how each is held. The kind byte is
// also the first byte of an entry's stream form.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillon {

enum class TValueKind : uint8_t {
  String = 0,       // 8-bit text in the shared buffer, followed by one zero byte
  Integer = 1,      // signed 32-bit value inside the entry
  Int64 = 2,        // signed 64-bit value inside the entry (low word, high word)
  WideText = 3,     // UTF-16 text in the shared buffer, length in characters, one zero character
  Boolean = 5,      // one byte inside the entry (0 or 1)
  Binary = 6,       // bytes in the shared buffer, followed by one zero byte
  Float = 7,        // IEEE 754 double inside the entry
  TextPointer = 8,  // a borrowed pointer to a zero-terminated text owned by someone else
};

struct TValueKindInfo {
  TValueKind kind;
  std::string_view name;
  // Held in the shared buffer (offset and length in the entry) rather than inside the entry.
  bool in_buffer;
  // Bytes of one character, and of the zero terminator, of a buffer value.
  int32_t unit_size;
};

// The row of a kind byte, or nullptr for a byte that names no kind (4 among them).
const TValueKindInfo* FindValueKind(uint8_t kind);
std::string_view ValueKindName(TValueKind kind);

}  // namespace quillon
