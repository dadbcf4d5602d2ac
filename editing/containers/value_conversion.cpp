/*
 * Converts between text, integer, floating and flag forms without throwing. Text is trimmed, a
 * leading plus is dropped, and std::from_chars must consume all of the rest, so bad input yields 0
 * or false. TextToInt64 tries a decimal integer first and falls back to a floating parse truncated
 * by FloatToInt64.
 */
#include "editing/containers/value_conversion.h"

#include <array>
#include <charconv>
#include <cmath>

#include "foundation/ascii_text.h"

namespace quillon {
namespace {

// The plus is stripped because from_chars accepts only a minus; "+" alone becomes empty and fails.
// Example: " +42 " trims to "+42", then "42", giving 42.
bool ParseDecimal(std::string_view text, int64_t& value) {
  text = Trim(text);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects trailing text such as "12abc"; ec rejects out-of-range input such as
  // "9223372036854775808", which TextToInt64 then parses as the double 2^63, and FloatToInt64
  // turns that into 0.
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseFloat(std::string_view text, double& value) {
  text = Trim(text);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // isfinite rejects "inf" and "nan", which the general format otherwise accepts.
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

constexpr std::array<std::string_view, 4> kTrueTexts = {"1", "YES", "ON", "OK"};

}  // namespace

int64_t TextToInt64(std::string_view text) {
  int64_t value = 0;
  if (ParseDecimal(text, value)) return value;
  double d = 0;
  // Example: "12.9" gives 12 and "-1e3" gives -1000.
  if (ParseFloat(text, d)) return FloatToInt64(d);
  return 0;
}

double TextToFloat(std::string_view text) {
  double d = 0;
  return ParseFloat(text, d) ? d : 0.0;
}

int64_t FloatToInt64(double value) {
  // 2^63 itself does not fit; -2^63 does. NaN fails both comparisons.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return 0;
  return static_cast<int64_t>(std::trunc(value));
}

int32_t FloatToInt32(double value) {
  // Both bounds are exclusive, so -2147483648.5 passes and truncates to -2147483648, while
  // 2147483648.0 and NaN give 0.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return 0;
  return static_cast<int32_t>(std::trunc(value));
}

std::string FloatToText(double value) {
  char buf[64];
  // Without a precision argument, to_chars writes the shortest form that reads back to the same
  // double; any failure gives "0".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

bool TextToBool(std::string_view text, bool wide_rules) {
  for (std::string_view t : kTrueTexts)
    if (EqualsNoCase(text, t)) return true;
  // "TRUE" counts only under wide_rules; each other text must equal one of kTrueTexts.
  return wide_rules && EqualsNoCase(text, "TRUE");
}

int CompareTextNoCase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Bytes are compared as unsigned, so bytes above 127 sort after ASCII letters. When one text
    // is a prefix of the other, the shorter sorts first: "ab" < "abc".
    auto x = static_cast<unsigned char>(UpperAscii(a[i]));
    auto y = static_cast<unsigned char>(UpperAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace quillon
