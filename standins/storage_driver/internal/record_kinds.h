#pragma once
// What the driver knows of each data-set type it serves: the field that keys a record, the
// fields kept apart as large fields, the text fields (compared without regard to case), and the
// child sets a record owns.

#include <cstdint>
#include <span>

namespace quillon::sqldrv {

enum class KeyKind {
  kNone,           // no key: records are reached by walking or searching only
  kText,           // a name, compared without regard to ASCII case
  kNumber,         // a 32-bit number (the 4-byte value)
  kMessageNumber,  // a 64-bit message number, compared byte for byte, optional
};

// The data sets a record owns: opened with the record's parameter field as their key. A record
// whose flag field has the referral bit names another record there instead.
struct ChildLink {
  uint32_t param_tag;
  uint32_t flag_tag;
  uint32_t referral_mask;
  std::span<const int32_t> child_types;
};

struct RecordKind {
  int32_t type;
  // Upper-case; part of the data-set identifiers.
  const char* name;
  // 0 for a data set opened from the driver registry.
  int32_t parent_type;
  KeyKind key_kind;
  uint32_t key_tag;
  // The key field may be absent (a folder may be known by its number only).
  bool key_optional;
  // Tag 1 holds a 32-bit number unique within the data set; assigned when an insert lacks it.
  bool auto_number;
  std::span<const uint32_t> text_tags;
  std::span<const uint32_t> large_tags;
  const ChildLink* children;
  // Prefix of the keys GetNewKey makes for the child sets of a parent record; nullptr when the
  // type's new keys are numbers.
  const char* new_key_prefix;

  // Tag 1 is a number kept in its own column (number keys and automatic numbers).
  bool HasNumber() const { return key_kind == KeyKind::kNumber || auto_number; }
  bool IsText(uint32_t tag) const;
  bool IsLarge(uint32_t tag) const;
};

// The kind of a served data-set type, or nullptr.
const RecordKind* FindRecordKind(int32_t type);

}  // namespace quillon::sqldrv
