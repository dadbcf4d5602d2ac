/*
 * Encodes and decodes Punycode. Basic code points come first, then a "-", then the others as
 * variable-length base-36 numbers. Their digit thresholds follow a bias that Adapt recomputes
 * after each inserted character. Both directions check their additions and multiplications against
 * the 32-bit maximum, report overflow as failure, and write output only on success. The UTF-16
 * helpers pair surrogates where possible and pass lone ones through.
 */
#include "punycode.h"

#include <cstdint>

namespace quillon {
namespace {

constexpr uint32_t kBase = 36;
constexpr uint32_t kTMin = 1;
constexpr uint32_t kTMax = 26;
constexpr uint32_t kSkew = 38;
constexpr uint32_t kDamp = 700;
constexpr uint32_t kInitialBias = 72;
constexpr uint32_t kInitialN = 128;
constexpr uint32_t kMaxInt = UINT32_MAX;

// Divides delta by kDamp the first time and by 2 otherwise, then adds delta divided by the point
// count. It then counts the divisions by 35 needed to bring delta to 455 or below. Example:
// Adapt(700, 1, true) gives 1, then 2 after the addition; no division is needed, and the result is
// 36 * 2 / 40 = 1.
uint32_t Adapt(uint32_t delta, uint32_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

char EncodeDigit(uint32_t d) {
  // Digits 0..25 become "a".."z" and 26..35 become "0".."9", so the encoder writes lower case
  // only.
  return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

uint32_t DecodeDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0' + 26);
  if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a');
  // kBase marks an invalid character, which the decoder refuses. Letters of both cases are read.
  return kBase;
}

uint32_t Threshold(uint32_t k, uint32_t bias) {
  // Clamps k - bias to 1 .. 26. With the initial bias of 72, k values of 36 and 72 give 1, and 108
  // gives 26.
  if (k <= bias) return kTMin;
  if (k >= bias + kTMax) return kTMax;
  return k - bias;
}

}  // namespace

bool PunycodeEncode(std::u32string_view input, std::string& output) {
  std::string out;
  for (char32_t c : input)
    if (c < 0x80) out.push_back(static_cast<char>(c));
  const uint32_t basic = static_cast<uint32_t>(out.size());
  uint32_t handled = basic;
  // The "-" is written only when there are basic code points, so output without any has no
  // delimiter.
  if (basic > 0) out.push_back('-');
  uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
  const auto length = static_cast<uint32_t>(input.size());
  while (handled < length) {
    uint32_t m = kMaxInt;
    for (char32_t c : input)
      if (c >= n && c < m) m = c;
    // Checks that adding (m - n) * (handled + 1) to delta stays within 32 bits before doing it.
    if (m - n > (kMaxInt - delta) / (handled + 1)) return false;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : input) {
      if (c < n && ++delta == 0) return false;
      if (c == n) {
        uint32_t q = delta;
        // Example: for "ü" (252) alone, delta is 124. Digits 19 ("t") and 3 ("d") are written
        // under threshold 1, then 0 ("a") under threshold 26, giving "tda".
        for (uint32_t k = kBase;; k += kBase) {
          uint32_t t = Threshold(k, bias);
          if (q < t) break;
          out.push_back(EncodeDigit(t + (q - t) % (kBase - t)));
          q = (q - t) / (kBase - t);
        }
        out.push_back(EncodeDigit(q));
        bias = Adapt(delta, handled + 1, handled == basic);
        delta = 0;
        ++handled;
      }
    }
    ++delta;
    ++n;
  }
  output = std::move(out);
  return true;
}

bool PunycodeDecode(std::string_view input, std::u32string& output) {
  std::u32string out;
  // The last "-" separates basic from encoded code points; without one, all input is digits.
  // Example: "tda" gives i = 19 + 3 * 35 = 124, so n = 128 + 124 = 252.
  size_t delimiter = input.rfind('-');
  size_t in = 0;
  if (delimiter != std::string_view::npos) {
    for (size_t j = 0; j < delimiter; ++j) {
      auto c = static_cast<unsigned char>(input[j]);
      if (c >= 0x80) return false;
      out.push_back(c);
    }
    in = delimiter + 1;
  }
  uint32_t n = kInitialN, i = 0, bias = kInitialBias;
  while (in < input.size()) {
    const uint32_t old_i = i;
    uint32_t w = 1;
    for (uint32_t k = kBase;; k += kBase) {
      if (in >= input.size()) return false;
      const uint32_t digit = DecodeDigit(input[in++]);
      if (digit >= kBase) return false;
      if (digit > (kMaxInt - i) / w) return false;
      i += digit * w;
      const uint32_t t = Threshold(k, bias);
      if (digit < t) break;
      if (w > kMaxInt / (kBase - t)) return false;
      w *= kBase - t;
    }
    // i holds both the code point step and the insert position: i / points advances n, and i %
    // points is where the point is inserted.
    const auto points = static_cast<uint32_t>(out.size() + 1);
    bias = Adapt(i - old_i, points, old_i == 0);
    if (i / points > kMaxInt - n) return false;
    n += i / points;
    i %= points;
    // Code points above 0x10FFFF and surrogates are refused, so the output holds only Unicode
    // scalar values.
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return false;
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  output = std::move(out);
  return true;
}

std::u32string Utf16ToCodePoints(std::u16string_view text) {
  std::u32string points;
  points.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // Only a high surrogate followed directly by a low one is combined. Example: D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      points.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                       (text[i + 1] - 0xDC00));
      ++i;
    } else {
      points.push_back(c);
    }
  }
  return points;
}

std::u16string CodePointsToUtf16(std::u32string_view points) {
  std::u16string text;
  text.reserve(points.size());
  for (char32_t c : points) {
    // Code points from 0x10000 to 0x10FFFF become a surrogate pair; all others are written as one
    // unit.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      text.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      text.push_back(static_cast<char16_t>(c));
    }
  }
  return text;
}

}  // namespace quillon
