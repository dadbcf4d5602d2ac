/*
 * Reads and writes the two binary binding forms of a domain record, and converts exception lists
 * to and from their text form. Entries are 20 bytes handled by ReadEntry and WriteEntry. Every
 * read checks bounds against the stored value and falls back to defaults or empty lists. Every
 * write builds a new value from the old one.
 */
#include "model/protocol_bindings.h"

#include <charconv>
#include <cstring>

#include "foundation/ascii_text.h"
#include "foundation/error.h"
#include "foundation/ipv4.h"
#include "foundation/little_endian.h"

namespace quillon {

namespace {

// The text for address 0, both written and accepted on input.
constexpr char kAllAddresses[] = "*.*.*.*";

TAddressPort ReadEntry(const uint8_t* entry) {
  TAddressPort binding;
  binding.address = LoadIpv4(entry);
  // Bytes 16 and 17 hold the port, low byte first.
  binding.port = static_cast<uint16_t>(entry[16] | entry[17] << 8);
  return binding;
}

void WriteEntry(uint8_t* entry, const TAddressPort& binding) {
  // Zeroing first fills the padding bytes.
  std::memset(entry, 0, kBindingEntrySize);
  StoreIpv4(entry, binding.address);
  entry[16] = static_cast<uint8_t>(binding.port);
  entry[17] = static_cast<uint8_t>(binding.port >> 8);
}

void AppendLe32(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[4];
  StoreLe32(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

bool ParseNumber(std::string_view text, uint32_t max, uint32_t& value) {
  // More than ten characters cannot be a uint32_t, and from_chars also fails on overflow. The max
  // test narrows the range to 255 for an address part or 65535 for a port.
  if (text.empty() || text.size() > 10) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value <= max;
}

bool ParseAddress(std::string_view text, uint32_t& address) {
  if (text == kAllAddresses) {
    address = 0;
    return true;
  }
  uint8_t numbers[4] = {};
  for (int part = 0; part < 4; ++part) {
    size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return false;
    uint32_t number = 0;
    if (!ParseNumber(text.substr(0, dot), 255, number)) return false;
    numbers[part] = static_cast<uint8_t>(number);
    text.remove_prefix(part < 3 ? dot + 1 : dot);
  }
  if (!text.empty()) return false;
  address = PackIpv4(numbers[0], numbers[1], numbers[2], numbers[3]);
  return true;
}

}  // namespace

TAddressPort ReadBinding(const std::vector<uint8_t>& stored, int index) {
  const size_t offset = static_cast<size_t>(index) * kBindingEntrySize;
  // Index 2 needs at least 60 bytes; a shorter value gives address 0 and port 25, and an index
  // outside the table gives port 0.
  if (!IsProtocolIndex(index) || stored.size() < offset + kBindingEntrySize) {
    return {0, IsProtocolIndex(index) ? kProtocols[index].default_port : uint16_t{0}};
  }
  return ReadEntry(stored.data() + offset);
}

std::vector<uint8_t> WriteBinding(const std::vector<uint8_t>& stored, int index,
                                  const TAddressPort& binding) {
  std::vector<uint8_t> table;
  // A longer value is cut to 220 bytes. A shorter one is not merged but replaced by the default
  // table, so its entries are lost.
  if (stored.size() >= kBindingTableSize) {
    table.assign(stored.begin(), stored.begin() + kBindingTableSize);
  } else {
    table.assign(kBindingTableSize, 0);
    for (int i = 0; i < kProtocolCount; ++i) {
      WriteEntry(table.data() + i * kBindingEntrySize, {0, kProtocols[i].default_port});
    }
  }
  // An invalid index leaves the table as built.
  if (IsProtocolIndex(index)) WriteEntry(table.data() + index * kBindingEntrySize, binding);
  return table;
}

std::vector<TAddressPort> ReadExceptionList(const std::vector<uint8_t>& stored, int index) {
  // Layout: a 32-bit count, that many 32-bit offsets, and at each nonzero offset a 32-bit entry
  // count followed by the entries. The arithmetic is 64-bit so large stored numbers cannot wrap
  // past the bounds tests.
  if (index < 0 || stored.size() < 4) return {};
  const uint64_t count = LoadLe32(stored.data());
  if (static_cast<uint64_t>(index) >= count) return {};
  const uint64_t slot = 4 + 4 * static_cast<uint64_t>(index);
  if (slot + 4 > stored.size()) return {};
  const uint64_t offset = LoadLe32(stored.data() + slot);
  // Offset 0 marks a protocol without a list.
  if (offset == 0 || offset + 4 > stored.size()) return {};
  const uint64_t entries = LoadLe32(stored.data() + offset);
  if (entries * kBindingEntrySize > stored.size() - offset - 4) return {};
  std::vector<TAddressPort> list;
  list.reserve(entries);
  for (uint64_t i = 0; i < entries; ++i) {
    list.push_back(ReadEntry(stored.data() + offset + 4 + i * kBindingEntrySize));
  }
  return list;
}

std::vector<uint8_t> WriteExceptionList(const std::vector<uint8_t>& stored, int index,
                                        const std::vector<TAddressPort>& list) {
  // The other protocols' lists are read back from the stored value. With an index outside 0 to 10,
  // no list is replaced and the value is only rebuilt.
  std::vector<std::vector<TAddressPort>> lists(kProtocolCount);
  for (int i = 0; i < kProtocolCount; ++i) {
    lists[i] = i == index ? list : ReadExceptionList(stored, i);
  }
  // With no lists left, count stays 0 and the value is a single zero count.
  int count = 0;
  for (int i = 0; i < kProtocolCount; ++i) {
    if (!lists[i].empty()) count = i + 1;
  }
  std::vector<uint8_t> value;
  AppendLe32(value, static_cast<uint32_t>(count));
  const size_t table = value.size();
  // The offset table starts zeroed, so protocols with an empty list keep offset 0. One entry for
  // SMTP (index 2) gives count 3, offset 16 in slot 2, then 4 + 20 bytes: 40 in all.
  value.resize(table + 4 * static_cast<size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    if (lists[i].empty()) continue;
    // Offsets count from the start of the value.
    StoreLe32(value.data() + table + 4 * i, static_cast<uint32_t>(value.size()));
    AppendLe32(value, static_cast<uint32_t>(lists[i].size()));
    for (const TAddressPort& entry : lists[i]) {
      const size_t at = value.size();
      value.resize(at + kBindingEntrySize);
      WriteEntry(value.data() + at, entry);
    }
  }
  return value;
}

std::string FormatAddress(uint32_t address) {
  if (address == 0) return kAllAddresses;
  return FormatIpv4(address);
}

std::string FormatAddressPortList(const std::vector<TAddressPort>& list) {
  std::string text;
  for (const TAddressPort& entry : list) {
    if (!text.empty()) text += "\r\n";
    std::string address = FormatAddress(entry.address);
    if (address.size() < 7) address.resize(7, ' ');
    text += address + " : " + std::to_string(entry.port);
  }
  return text;
}

std::vector<TAddressPort> ParseAddressPortList(std::string_view text) {
  std::vector<TAddressPort> list;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = TrimLine(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty()) continue;
    const size_t colon = line.find(':');
    uint32_t address = 0;
    uint32_t port = 0;
    if (colon == std::string_view::npos ||
        !ParseAddress(TrimLine(line.substr(0, colon)), address) ||
        !ParseNumber(TrimLine(line.substr(colon + 1)), 0xFFFF, port)) {
      // The first bad line throws, so no partial list is returned.
      throw Error("Invalid address and port '" + std::string(line) + "'");
    }
    list.push_back({address, static_cast<uint16_t>(port)});
  }
  return list;
}

}  // namespace quillon
