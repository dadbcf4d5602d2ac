#pragma once
// The packet of the control protocol, both directions: a 12-byte header (id, code, payload
// length; little-endian) and a payload of at most kMaxPacketPayload bytes. Shared by the console
// and the stand-in server; the codes are in drivers/remote_codes.h.

#include <cstddef>
#include <cstdint>

#include "drivers/control_channel.h"

namespace quillon {

inline constexpr size_t kPacketHeaderSize = 12;

// The id of keep-alive packets; requests never use it and replies with it are discarded.
inline constexpr uint32_t kKeepAliveId = 0;

struct TPacketHeader {
  uint32_t id = 0;
  int32_t code = 0;
  uint32_t length = 0;
};

inline void EncodePacketHeader(const TPacketHeader& header, uint8_t out[kPacketHeaderSize]) {
  const uint32_t words[3] = {header.id, static_cast<uint32_t>(header.code), header.length};
  for (size_t w = 0; w < 3; ++w) {
    for (size_t b = 0; b < 4; ++b) out[w * 4 + b] = static_cast<uint8_t>(words[w] >> (8 * b));
  }
}

inline TPacketHeader DecodePacketHeader(const uint8_t in[kPacketHeaderSize]) {
  uint32_t words[3] = {};
  for (size_t w = 0; w < 3; ++w) {
    for (size_t b = 0; b < 4; ++b) words[w] |= static_cast<uint32_t>(in[w * 4 + b]) << (8 * b);
  }
  return TPacketHeader{words[0], static_cast<int32_t>(words[1]), words[2]};
}

}  // namespace quillon
