#pragma once
// Address-port lists: the additional addresses and ports a protocol listens on. Stored as one
// binary option value: a 32-bit count, then per entry 20 bytes: the IPv4 address (first octet
// in the lowest byte), 12 zero bytes, the port (unsigned 16 bits) and 2 zero bytes; all
// little-endian. An empty list is no value at all.
//
// Also the text rules of the dialog that edits such a list (pages/general_options/
// proto_add_ports.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::pages {

struct TAddressPort {
  uint32_t address = 0;  // 0: any address
  uint16_t port = 0;
  bool operator==(const TAddressPort&) const = default;
};
using TAddressPorts = std::vector<TAddressPort>;

// An empty list gives an empty value.
std::string EncodeAddressPorts(const TAddressPorts& list);
// Nothing when the bytes are no such list (too short, or a count that does not match the
// length); an empty value is the empty list.
std::optional<TAddressPorts> DecodeAddressPorts(std::string_view bytes);

// What the button that opens the dialog shows: "+" for an empty list, three middle dots
// otherwise (UTF-8).
std::string AddressPortsButtonText(const TAddressPorts& list);
// Its hint: "a.b.c.d : port" per entry, joined by CR LF.
std::string AddressPortsHint(const TAddressPorts& list);

// The dotted address ("192.0.2.1").
std::string DottedAddress(uint32_t address);
// How a row of the dialog shows an address: dotted, or the blank mask "   .   .   .   " for 0.
std::string RowAddressText(uint32_t address);

// The address edit's text as it is kept while typing: blanks removed, a first octet of 0 (or
// below) becoming "1" and one of 224 or more "223", later octets of 256 or more "255"; empty
// octets stay empty.
std::string NormaliseAddressText(std::string_view text);
// The address a text means: "..." (blanks aside) is 0, any address; otherwise an empty or
// non-positive first octet counts as 1 and one of 224 or more as 223, and octets 2 to 4 must be
// numbers, 256 or more counting as 255. Nothing when the text is no address.
std::optional<uint32_t> ParseAddressText(std::string_view text);

// The port edit's text as it is kept while typing: a number above 65535 becomes "65535"; any
// other text stays as it is.
std::string ClampPortText(std::string_view text);
// The port a text means: a number (empty is 0), at most 65535. Nothing for other text.
std::optional<uint16_t> ParsePortText(std::string_view text);

}  // namespace quillon::pages
