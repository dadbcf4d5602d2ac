#pragma once
// A GUID as the 16 bytes it occupies in memory; records and requests carry it in this order.

#include <array>
#include <compare>
#include <cstdint>

namespace quillon {

struct TGuid {
  std::array<uint8_t, 16> bytes{};

  friend bool operator==(const TGuid&, const TGuid&) = default;
  friend auto operator<=>(const TGuid&, const TGuid&) = default;
};

}  // namespace quillon
