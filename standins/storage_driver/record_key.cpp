/*
 * Turns a record block into the key and number columns its kind stores, and turns a caller's
 * lookup key into the same form, so that a lookup meets the column MakeRecordKey wrote.
 * MakeRecordKey resets out first and reports a refusal as text in error. LookupKey answers nullopt
 * for a key that no record could have. KeyForMessage renders a key for log texts.
 */
#include "record_key.h"

#include "foundation/ascii_text.h"
#include "foundation/little_endian.h"

#include "input_block.h"

namespace quillon::sqldrv {

namespace {

std::string TagText(uint32_t tag) {
  return "tag " + std::to_string(tag);
}

}  // namespace

bool MakeRecordKey(const RecordKind& kind, const TltldContainer& block, RecordKey& out,
                   std::string& error) {
  out = RecordKey{};
  if (kind.HasNumber()) {
    if (auto value = FieldValue(block, 1)) {
      if (value->size() != 4) {
        error = "the number (tag 1) is " + std::to_string(value->size()) + " bytes, not 4";
        return false;
      }
      // The number is read from tag 1 as a little-endian signed value; a record without tag 1
      // keeps number 0.
      out.number = static_cast<int32_t>(LoadLe32(reinterpret_cast<const uint8_t*>(value->data())));
    }
  }
  auto key = kind.key_kind == KeyKind::kNone ? std::nullopt : FieldValue(block, kind.key_tag);
  switch (kind.key_kind) {
    case KeyKind::kNone:
      return true;
    case KeyKind::kText:
      if (!key) {
        // A kind with an optional name is still found by its number.
        if (kind.key_optional && out.number) return true;
        error = "the key field (" + TagText(kind.key_tag) + ") is missing";
        return false;
      }
      if (key->empty()) {
        error = "the key field (" + TagText(kind.key_tag) + ") is empty";
        return false;
      }
      out.key = UpperAscii(*key);
      return true;
    case KeyKind::kNumber:
      // A number of 0 counts as missing, whether tag 1 is absent or holds 0.
      if (!out.number) {
        error = "the key field (" + TagText(kind.key_tag) + ") is missing";
        return false;
      }
      out.key = std::string(*key);
      return true;
    case KeyKind::kMessageNumber:
      // A message without its message-number field is accepted with an empty key.
      if (!key) return true;
      if (key->size() != 8) {
        error = "the message number (" + TagText(kind.key_tag) + ") is " +
                std::to_string(key->size()) + " bytes, not 8";
        return false;
      }
      out.key = std::string(*key);
      return true;
  }
  return true;
}

std::optional<std::string> LookupKey(const RecordKind& kind, std::string_view key) {
  switch (kind.key_kind) {
    case KeyKind::kNone:
      return std::nullopt;
    case KeyKind::kText:
      if (key.empty()) return std::nullopt;
      // Upper-cased like the stored key, so "abc" and "Abc" find the same record.
      return UpperAscii(key);
    case KeyKind::kNumber:
      if (key.size() != 4) return std::nullopt;
      return std::string(key);
    case KeyKind::kMessageNumber:
      if (key.size() != 8) return std::nullopt;
      return std::string(key);
  }
  return std::nullopt;
}

// Number kinds show the 4 bytes 07 00 00 00 as 7, and message numbers show as their 64-bit value;
// any other key, or one of a wrong size, is quoted as it stands, so "abc" reads 'abc'.
std::string KeyForMessage(const RecordKind& kind, std::string_view key) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
  if (kind.key_kind == KeyKind::kNumber && key.size() == 4)
    return std::to_string(static_cast<int32_t>(LoadLe32(bytes)));
  if (kind.key_kind == KeyKind::kMessageNumber && key.size() == 8)
    return std::to_string(LoadLe64(bytes));
  return "'" + std::string(key) + "'";
}

}  // namespace quillon::sqldrv
