/*
 * Builds a connection-parameter record and stores it owner-only. The record holds the four address
 * bytes as they lie in memory, the port as a little-endian 16-bit value, and then the user name
 * and the password, each preceded by its length as a little-endian 16-bit value. For example, port
 * 8080 (0x1F90) is written as the bytes 0x90 0x1F.
 */
#include "conn_params_file.h"

#include <cstring>
#include <stdexcept>

#include "private_file.h"

namespace quillon::server {

namespace {

void AppendLe16(std::string& out, size_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void AppendText(std::string& out, std::string_view text, const char* what) {
  // The length has to fit in two bytes, so any text over 65535 bytes is refused.
  if (text.size() > 0xFFFF) throw std::invalid_argument(std::string(what) + " is too long");
  AppendLe16(out, text.size());
  out += text;
}

}  // namespace

std::string EncodeConnParams(uint32_t address, uint16_t port, std::string_view user,
                             std::string_view password) {
  std::string out(4, '\0');
  // Network byte order is the order of the dotted numbers.
  std::memcpy(out.data(), &address, 4);
  AppendLe16(out, port);
  AppendText(out, user, "The user name");
  AppendText(out, password, "The password");
  return out;
}

void WriteConnParams(const std::string& path, const std::string& content) {
  WriteFileWithMode(path, content, 0600);
}

}  // namespace quillon::server
