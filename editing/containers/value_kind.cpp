/*
 * A fixed table of eight kind rows is searched linearly by kind byte. ValueKindName returns "?"
 * for a byte that has no row.
 */
#include "editing/containers/value_kind.h"

#include <array>

namespace quillon {
namespace {

// Lookup compares the kind field, not the position, so row order does not matter. Byte 4 has no
// row, so FindValueKind(4) gives nullptr. Kinds held inside the entry carry unit size 0.
constexpr std::array<TValueKindInfo, 8> kKinds = {{
    {TValueKind::String, "String", true, 1},
    {TValueKind::Integer, "Integer", false, 0},
    {TValueKind::Int64, "Int64", false, 0},
    {TValueKind::WideText, "WideText", true, 2},
    {TValueKind::Boolean, "Boolean", false, 0},
    {TValueKind::Binary, "Binary", true, 1},
    {TValueKind::Float, "Float", false, 0},
    {TValueKind::TextPointer, "TextPointer", false, 0},
}};

}  // namespace

const TValueKindInfo* FindValueKind(uint8_t kind) {
  for (const TValueKindInfo& info : kKinds)
    if (static_cast<uint8_t>(info.kind) == kind) return &info;
  return nullptr;
}

std::string_view ValueKindName(TValueKind kind) {
  const TValueKindInfo* info = FindValueKind(static_cast<uint8_t>(kind));
  return info ? info->name : std::string_view("?");
}

}  // namespace quillon
