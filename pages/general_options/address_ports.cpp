/*
 * Converts address-port lists to and from their binary option value, and holds the text rules of
 * the dialog that edits them. Encoding writes a 4-byte count and fixed 20-byte entries through
 * PutLe. Decoding checks the length against that count before reading each entry back with GetLe.
 * The text helpers first remove blanks and split an address into dot-separated octets. Each octet
 * is read with Number, and out-of-range octets are clamped rather than refused.
 */
#include "pages/general_options/address_ports.h"

#include <charconv>

namespace quillon::pages {
namespace {

// Each entry has 4 address bytes, 12 zero bytes, 2 port bytes and 2 zero bytes, so the port starts
// at byte 16.
constexpr size_t kEntrySize = 20;
constexpr size_t kPortOffset = 16;

// Appends the low `bytes` bytes of value, lowest first, and drops higher bytes: PutLe(out,
// 0x12345, 2) appends 0x45 then 0x23.
void PutLe(std::string& out, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Reads `bytes` bytes starting at `at`, lowest first; at + bytes must lie within in.
uint64_t GetLe(std::string_view in, size_t at, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes; ++i) {
    value |= static_cast<uint64_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
  }
  return value;
}

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

// Always yields at least one octet: "" gives one empty octet, and "1..2" gives "1", "" and "2".
std::vector<std::string> Octets(std::string_view text) {
  std::vector<std::string> octets(1);
  for (char c : text) {
    if (c == '.') {
      octets.emplace_back();
    } else {
      octets.back().push_back(c);
    }
  }
  return octets;
}

// A decimal number with an optional sign, as long as it fits.
std::optional<int64_t> Number(std::string_view text) {
  // Up to 18 characters always fits int64_t; longer texts are refused outright.
  if (text.empty() || text.size() > 18) return std::nullopt;
  // from_chars accepts a leading '-' but not '+', so a plus is dropped here.
  if (text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters, as in "12a", make the text no number.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string EncodeAddressPorts(const TAddressPorts& list) {
  // An empty list gives no value at all, not a count of 0.
  if (list.empty()) return {};
  std::string out;
  // For example, two entries make 4 + 2 * 20 = 44 bytes.
  PutLe(out, list.size(), 4);
  for (const TAddressPort& entry : list) {
    PutLe(out, entry.address, 4);
    out.append(12, '\0');
    PutLe(out, entry.port, 2);
    out.append(2, '\0');
  }
  return out;
}

std::optional<TAddressPorts> DecodeAddressPorts(std::string_view bytes) {
  if (bytes.empty()) return TAddressPorts{};
  if (bytes.size() < 4) return std::nullopt;
  const uint64_t count = GetLe(bytes, 0, 4);
  // The rest must be whole entries, and their number must equal the count. With 44 bytes, a count
  // of 2 passes and a count of 3 fails. The zero padding is not checked.
  if ((bytes.size() - 4) % kEntrySize != 0 || (bytes.size() - 4) / kEntrySize != count) {
    return std::nullopt;
  }
  TAddressPorts list;
  for (size_t at = 4; at < bytes.size(); at += kEntrySize) {
    list.push_back({static_cast<uint32_t>(GetLe(bytes, at, 4)),
                    static_cast<uint16_t>(GetLe(bytes, at + kPortOffset, 2))});
  }
  return list;
}

std::string AddressPortsButtonText(const TAddressPorts& list) {
  return list.empty() ? "+" : "\u00b7\u00b7\u00b7";
}

std::string AddressPortsHint(const TAddressPorts& list) {
  std::string hint;
  for (const TAddressPort& entry : list) {
    if (!hint.empty()) hint += "\r\n";
    hint += DottedAddress(entry.address) + " : " + std::to_string(entry.port);
  }
  return hint;
}

std::string DottedAddress(uint32_t address) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) text += '.';
    text += std::to_string((address >> (8 * i)) & 0xFF);
  }
  return text;
}

std::string RowAddressText(uint32_t address) {
  // With blanks removed, this mask is "...", which ParseAddressText reads back as 0.
  return address == 0 ? "   .   .   .   " : DottedAddress(address);
}

std::string NormaliseAddressText(std::string_view text) {
  std::vector<std::string> octets = Octets(WithoutBlanks(text));
  for (size_t i = 0; i < octets.size(); ++i) {
    const std::optional<int64_t> value = Number(octets[i]);
    // Octets that are no number, empty ones included, stay as typed.
    if (!value) continue;
    if (i == 0 && *value <= 0) octets[i] = "1";
    if (i == 0 && *value >= 224) octets[i] = "223";
    if (i > 0 && *value >= 256) octets[i] = "255";
  }
  std::string out;
  for (size_t i = 0; i < octets.size(); ++i) {
    if (i > 0) out += '.';
    out += octets[i];
  }
  return out;
}

std::optional<uint32_t> ParseAddressText(std::string_view text) {
  const std::string plain = WithoutBlanks(text);
  // Checked before splitting, since "..." would otherwise fail on its empty later octets.
  if (plain == "...") return 0;
  const std::vector<std::string> octets = Octets(plain);
  if (octets.size() != 4) return std::nullopt;
  uint32_t address = 0;
  for (size_t i = 0; i < 4; ++i) {
    std::optional<int64_t> value = Number(octets[i]);
    if (i == 0) {
      // An empty first octet counts as 1; any other non-number there refuses the text.
      if (!value && !octets[i].empty()) return std::nullopt;
      if (!value || *value <= 0) value = 1;
      if (*value >= 224) value = 223;
    } else {
      // A negative later octet refuses the text, while a non-positive first octet becomes 1.
      if (!value || *value < 0) return std::nullopt;
      if (*value >= 256) value = 255;
    }
    address |= static_cast<uint32_t>(*value) << (8 * i);
  }
  return address;
}

std::string ClampPortText(std::string_view text) {
  const std::optional<int64_t> value = Number(text);
  // Negative numbers and non-numbers stay as typed, and ParsePortText refuses them later.
  if (value && *value > 65535) return "65535";
  return std::string(text);
}

std::optional<uint16_t> ParsePortText(std::string_view text) {
  if (text.empty()) return 0;
  const std::optional<int64_t> value = Number(text);
  if (!value || *value < 0 || *value > 65535) return std::nullopt;
  return static_cast<uint16_t>(*value);
}

}  // namespace quillon::pages
