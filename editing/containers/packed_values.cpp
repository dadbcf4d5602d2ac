/*
 * Gives text forms for values packed into record fields: IPv4 addresses, time-of-day fractions,
 * access bit masks, domain type names, rule weight indexes and a CRC-based name hash. The readers
 * clamp or ignore bad parts rather than fail. The exception is TextToTime, which reports failure
 * and leaves its output unchanged.
 */
#include "editing/containers/packed_values.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "foundation/crc32.h"
#include "foundation/ipv4.h"

namespace quillon {
namespace {

constexpr std::string_view kEmptyIp = "...";
constexpr int kFirstOctetMin = 1;
constexpr int kFirstOctetMax = 223;

// The letters of access bits 0 to 6.
constexpr std::string_view kAccessLetters = "AuamEOS";

struct DomainType {
  int type;
  std::string_view name;
};
constexpr std::array<DomainType, 4> kDomainTypes = {{
    {0, "Ordinary Domain"},
    {1, "Backup Domain"},
    {2, "ETRN/ATRN Domain"},
    {3, "Redirect/Relay Domain"},
}};
constexpr std::string_view kUnknownDomainType = "!!!UNKNOWN!!!";

// Character positions (0-based) of the two digits of hours, minutes and seconds, and the
// largest value of each.
struct TimeField {
  size_t at;
  int max;
  double per_day;
};
constexpr std::array<TimeField, 3> kTimeFields = {{{0, 23, 24}, {3, 59, 1440}, {6, 59, 86400}}};

// A decimal number of at most 9 digits; -1 when empty or not a number.
int ParseOctet(std::string_view s) {
  if (s.empty() || s.size() > 9) return -1;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

std::string IpToText(uint32_t value) {
  if (value == 0) return std::string(kEmptyIp);
  return FormatIpv4(value);
}

uint32_t TextToIp(std::string_view text) {
  std::string s;
  for (char c : text)
    if (c != ' ') s.push_back(c);
  if (s == kEmptyIp) return 0;
  std::array<uint8_t, 4> numbers{};
  std::string_view rest = s;
  for (int part = 0; part < 4; ++part) {
    const size_t dot = rest.find('.');
    const std::string_view item = rest.substr(0, dot);
    // Once the dots run out, rest becomes empty, so the remaining parts parse as -1 and become 0:
    // "10.1" gives 10.1.0.0.
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    int v = ParseOctet(item);
    if (part == 0) {
      v = v <= 0 ? kFirstOctetMin : v > kFirstOctetMax ? kFirstOctetMax : v;
    } else {
      v = v < 0 ? 0 : v > 255 ? 255 : v;
    }
    numbers[part] = static_cast<uint8_t>(v);
  }
  return PackIpv4(numbers[0], numbers[1], numbers[2], numbers[3]);
}

std::string TimeToText(double value) {
  // Only the fractional part counts, so whole days are dropped and a negative value wraps: -0.25
  // becomes 0.75, shown as "18.00.00".
  double fraction = value - std::floor(value);
  if (!std::isfinite(fraction)) fraction = 0;
  // Rounding can reach 86400, which the modulo wraps to 0: 0.999999 gives 86399.91, which rounds
  // to 86400 and is shown as "00.00.00".
  long long seconds = std::llround(fraction * 86400) % 86400;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02lld.%02lld.%02lld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return buf;
}

bool TextToTime(std::string_view text, double& value) {
  if (text.size() < 8) return false;
  double result = 0;
  // Each field adds its value divided by its units per day, so "12.30.00" gives 12/24 + 30/1440 =
  // 0.5208333.
  for (const TimeField& f : kTimeFields) {
    int v = 0;
    for (size_t i = f.at; i < f.at + 2; ++i) {
      char c = text[i];
      if (c == ' ') c = '0';
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    if (v > f.max) return false;
    result += v / f.per_day;
  }
  value = result;
  return true;
}

std::string AccessToText(uint32_t bits) {
  std::string text(kAccessLetters);
  // Only bits 0 to 6 are examined; higher bits never appear in the text.
  for (size_t i = 0; i < text.size(); ++i)
    if (!(bits & (1u << i))) text[i] = '-';
  return text;
}

uint32_t TextToAccess(std::string_view text) {
  uint32_t bits = 0;
  // Any character other than "-" sets its bit, not only the expected letter. Characters beyond the
  // seventh are ignored.
  for (size_t i = 0; i < text.size() && i < kAccessLetters.size(); ++i)
    if (text[i] != '-') bits |= 1u << i;
  return bits;
}

std::string DomainTypeName(int type) {
  for (const DomainType& d : kDomainTypes)
    if (d.type == type) return std::string(d.name);
  return std::string(kUnknownDomainType);
}

// Index 5 gives -2, and meter -2 gives index 5. An invalid meter value maps to index 0, the same
// index as +1.
int IndexToMeter(int index) {
  if (index >= 0 && index <= 3) return index + 1;
  if (index >= 4 && index <= 7) return 3 - index;
  return 0;
}

int MeterToIndex(int value) {
  if (value >= 1 && value <= 4) return value - 1;
  if (value >= -4 && value <= -1) return 3 - value;
  return 0;
}

uint32_t NameHash(std::string_view text) {
  return Crc32Register(text);
}

}  // namespace quillon
