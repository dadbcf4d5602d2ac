#pragma once
// The shape in which CMS carries a value named by its type:
//
//   SEQUENCE { type OBJECT IDENTIFIER, wrapper { value } }
//
// An Attribute with its one value has a SET as the wrapper, a ContentInfo has [0] EXPLICIT.

#include <cstdint>
#include <functional>

#include "ackseal/asn1/der_reader.h"

namespace quillon::ackseal {

// The constructed element around the value, by class and tag.
struct ValueWrapper {
  uint8_t cls;
  uint32_t tag;
};
inline constexpr ValueWrapper kSetWrapper{kClassUniversal, kTagSet};
inline constexpr ValueWrapper kExplicitZeroWrapper{kClassContext, 0};

// Reads the shape at pos when its identifier is type and the wrapper holds exactly one element,
// which read_value reads. A cut element is refused (see ElementFits), and the nesting is bounded
// by DecodeDepthGuard since values may hold further such shapes. On success pos is past the
// SEQUENCE; on failure pos is unchanged and read_value may have filled its output in part.
bool DecodeTypedValue(DerData data, size_t& pos, uint16_t type, ValueWrapper wrapper,
                      const std::function<bool(DerData, size_t&)>& read_value);

}  // namespace quillon::ackseal
