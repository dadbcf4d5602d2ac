#pragma once
// The socket address of an IPv4 address (in the form of foundation/ipv4.h) and port.

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

#include "foundation/ipv4.h"

namespace quillon::dns {

inline sockaddr_in SocketAddress(uint32_t address, uint16_t port) {
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_port = htons(port);
  StoreIpv4(reinterpret_cast<uint8_t*>(&result.sin_addr), address);
  return result;
}

}  // namespace quillon::dns
