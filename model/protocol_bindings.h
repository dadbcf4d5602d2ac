#pragma once
// The protocols a domain serves, and the two binary forms of a domain record that bind them to
// addresses: the binding table (tag 4, one address and port per protocol) and the exception lists
// (tag 20, a list of addresses and ports per protocol). Stored values come from drivers and are
// read within their bounds: what a value does not cover reads as the default.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

inline constexpr int kProtocolCount = 11;

struct TProtocolInfo {
  const char* name;
  uint16_t default_port;
};

// Index 0 "POP3" to 10 "Pass Ch".
inline constexpr TProtocolInfo kProtocols[kProtocolCount] = {
    {"POP3", 110}, {"POP3S", 995}, {"SMTP", 25},  {"SMTPS", 465},  {"IMAP", 143},    {"IMAPS", 993},
    {"HTTP", 80},  {"HTTPS", 443}, {"ODMR", 366}, {"CTRL", 11111}, {"Pass Ch", 106},
};

inline constexpr bool IsProtocolIndex(int index) {
  return index >= 0 && index < kProtocolCount;
}

// An IPv4 address in the value form of foundation/ipv4.h (a.b.c.d with a in the lowest byte, as
// the editors' TextToIp gives it; 0 for all addresses) and a port.
struct TAddressPort {
  uint32_t address = 0;
  uint16_t port = 0;
  friend bool operator==(const TAddressPort&, const TAddressPort&) = default;
};

// The 20-byte entry: the address in network order, 12 zero bytes, the port (little-endian), two
// zero bytes.
inline constexpr size_t kBindingEntrySize = 20;
inline constexpr size_t kBindingTableSize = kProtocolCount * kBindingEntrySize;

// The binding of a protocol; address 0 and the default port where the value does not cover it.
TAddressPort ReadBinding(const std::vector<uint8_t>& stored, int index);
// The 220-byte table with one entry replaced: built on the stored value when that holds a whole
// table, else on the default table.
std::vector<uint8_t> WriteBinding(const std::vector<uint8_t>& stored, int index,
                                  const TAddressPort& binding);

// The exception list of a protocol: empty when the value has none or is damaged there.
std::vector<TAddressPort> ReadExceptionList(const std::vector<uint8_t>& stored, int index);
// The value with the list of one protocol replaced; the count of the offset table becomes one
// more than the highest index that keeps a list, and lists follow it in index order.
std::vector<uint8_t> WriteExceptionList(const std::vector<uint8_t>& stored, int index,
                                        const std::vector<TAddressPort>& list);

// The text form: one line per entry, the dotted address (0 as "*.*.*.*") padded with blanks to
// seven characters, " : ", the port; lines joined by CR LF.
std::string FormatAddressPortList(const std::vector<TAddressPort>& list);
// Reads the text form back; blank lines are skipped. Raises Error("Invalid address and port '" +
// line + "'") for a line that is not an address (or "*.*.*.*"), a colon and a port 0 to 65535.
std::vector<TAddressPort> ParseAddressPortList(std::string_view text);

// "a.b.c.d", or "*.*.*.*" for 0.
std::string FormatAddress(uint32_t address);

}  // namespace quillon
