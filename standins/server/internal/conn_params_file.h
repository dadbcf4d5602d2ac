#pragma once
// ".\SrvConnParams": how a console on this machine reaches the running server. The address word
// (first byte the first dotted number; 0 for 127.0.0.1), the control port (16 bits), then the
// user name and the password of the administrator for local connections, each a 16-bit length and
// the bytes. The password is in clear, so the file is readable by its owner only.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon::server {

inline constexpr char kConnParamsFile[] = "SrvConnParams";

// address: the IPv4 address in network byte order as sockets keep it; 0 writes the word 0.
// Throws std::invalid_argument for a name or password longer than 65535 bytes.
std::string EncodeConnParams(uint32_t address, uint16_t port, std::string_view user,
                             std::string_view password);

// Writes the file with mode 0600. Throws std::runtime_error.
void WriteConnParams(const std::string& path, const std::string& content);

}  // namespace quillon::server
