#include "foundation/ipv4.h"

namespace quillon {

std::string FormatIpv4(uint32_t address) {
  const std::array<uint8_t, 4> numbers = Ipv4Numbers(address);
  return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
         std::to_string(numbers[2]) + "." + std::to_string(numbers[3]);
}

}  // namespace quillon
