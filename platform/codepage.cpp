/*
 * Converts text between UTF-16 and a process-wide 8-bit code page with iconv, and between UTF-16
 * and UTF-8 by hand. The page's name is kept under page_guard together with a generation counter.
 * SetAnsiCodePage checks a name before storing it and then bumps the counter. Each thread's
 * ThreadConverters reopens its own iconv pair when it sees a new generation. Convert drives both
 * directions: it grows the output, replaces refused input with a substitute and flushes the shift
 * state at the end.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/error.h"

namespace quillon::platform {

namespace {

// An explicit byte order, matching native order, lets iconv read and write char16_t buffers as
// they lie in memory, with no byte-order mark.
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
// The value iconv_open returns on failure, also used here to mean "not open".
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

std::mutex page_guard;
std::atomic<uint64_t> page_generation{0};  // changes with every SetAnsiCodePage

std::string& PageName() {
  // Read and written only under page_guard.
  static auto* name = new std::string("WINDOWS-1252");  // never destroyed: threads may outlive it
  return *name;
}

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// iconv descriptors must not be used by two threads at once, so each thread keeps its own pair and
// opens it anew when the code page has changed.
class ThreadConverters {
 public:
  ~ThreadConverters() { Close(); }

  iconv_t ToPage() {
    Refresh();
    return to_page_;
  }
  iconv_t FromPage() {
    Refresh();
    return from_page_;
  }

 private:
  void Refresh() {
    // Fast path without the lock; a SetAnsiCodePage that lands after this check takes effect on
    // the next call.
    if (to_page_ != kNoConverter && generation_ == page_generation.load()) return;
    std::string name;
    {
      std::lock_guard lock(page_guard);
      name = PageName();
      // Name and generation are read together under the lock, so a thread never pairs an old name
      // with the new generation.
      generation_ = page_generation.load();
    }
    Close();
    to_page_ = iconv_open(name.c_str(), kUtf16);
    // from_page_ is opened only after to_page_, and Close left it unopened, so a failure of either
    // open is caught by the one test below.
    if (to_page_ != kNoConverter) from_page_ = iconv_open(kUtf16, name.c_str());
    if (from_page_ == kNoConverter) {
      // errno is saved before Close, whose iconv_close calls may change it.
      const int error = errno;
      // generation_ is already new but to_page_ is unopened, so the next call tries again.
      Close();
      ThrowPlatformError("Cannot open a converter for code page \"" + name + "\"", error);
    }
  }

  void Close() {
    if (to_page_ != kNoConverter) iconv_close(to_page_);
    if (from_page_ != kNoConverter) iconv_close(from_page_);
    to_page_ = from_page_ = kNoConverter;
  }

  uint64_t generation_ = 0;
  iconv_t to_page_ = kNoConverter;
  iconv_t from_page_ = kNoConverter;
};

// One per thread, closed by its destructor when the thread ends.
thread_local ThreadConverters converters;

// Runs input through cd into output, starting from the initial shift state. At each input the
// converter refuses, skip(in, left) tells how many bytes to pass over and substitute is appended.
template <typename Out, typename Skip>
void Convert(iconv_t cd, const char* input, size_t input_size, Out& output, Out substitute,
             Skip skip) {
  using Unit = typename Out::value_type;
  // Resets any shift state left by the last conversion on this descriptor.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(input);  // iconv does not write through it
  size_t in_left = input_size;
  size_t done = 0;  // units of output filled
  // A first guess. 20 bytes of UTF-16 get room for 36 bytes of code page; 10 bytes of code page
  // get room for 21 units and may need to grow.
  output.resize(input_size / sizeof(Unit) + 16);
  bool flushing = false;
  for (;;) {
    char* out = reinterpret_cast<char*>(output.data() + done);
    size_t out_left = (output.size() - done) * sizeof(Unit);
    const size_t result = flushing ? iconv(cd, nullptr, nullptr, &out, &out_left)
                                   : iconv(cd, &in, &in_left, &out, &out_left);
    const int error = errno;
    // done is recomputed from the space left, so it stays right after the buffer is resized.
    done = output.size() - out_left / sizeof(Unit);
    // Success on the input means all of it was taken. One more call with no input writes any
    // closing shift sequence, and its success ends the loop.
    if (result != static_cast<size_t>(-1)) {
      if (flushing) break;
      flushing = true;
      continue;
    }
    if (error == E2BIG) {
      // Only adds room: the same input is passed again, with out recomputed at the top of the
      // loop.
      output.resize(output.size() * 2);
    } else if (!flushing && (error == EILSEQ || error == EINVAL)) {
      const size_t count = skip(in, in_left);
      in += count;
      in_left -= count;
      // Makes room for the substitute before it is copied in.
      output.resize(std::max(output.size(), done + substitute.size() + 16));
      std::copy(substitute.begin(), substitute.end(), output.begin() + done);
      done += substitute.size();
    } else {
      // Any other error, or any error except E2BIG while flushing, ends the conversion with an
      // exception.
      ThrowPlatformError("Cannot convert text with code page \"" + AnsiCodePage() + "\"", error);
    }
  }
  output.resize(done);
}

void AppendUtf8(std::string& out, uint32_t code) {
  // Writes one to four bytes, depending on the code's range. code must not exceed 0x10FFFF, which
  // WideToUtf8, the only caller, ensures.
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string AnsiCodePage() {
  // Returns a copy, taken under the lock because SetAnsiCodePage may replace the name at any time.
  std::lock_guard lock(page_guard);
  return PageName();
}

void SetAnsiCodePage(const std::string& name) {
  const std::string what = "Cannot use code page \"" + name + "\"";
  // iconv reads an empty name as the locale's character set.
  if (name.empty()) ThrowPlatformError(what, EINVAL);
  // Both directions are opened once as a test, so an unknown name throws before anything changes
  // and the old page stays in force.
  for (const auto& [to, from] :
       {std::pair{name.c_str(), kUtf16}, std::pair{kUtf16, name.c_str()}}) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == kNoConverter) ThrowPlatformError(what, errno);
    iconv_close(cd);
  }
  std::lock_guard lock(page_guard);
  PageName() = name;
  // Each thread's converters see the new generation on their next use and reopen; a conversion
  // already running keeps its descriptor.
  ++page_generation;
}

std::string WideToAnsi(std::u16string_view text, char default_char) {
  std::string result;
  Convert(converters.ToPage(), reinterpret_cast<const char*>(text.data()),
          text.size() * sizeof(char16_t), result, std::string(1, default_char),
          [](const char* in, size_t left) -> size_t {
            // A surrogate pair is one character to pass over; anything else one unit.
            if (left >= 4) {
              char16_t pair[2];
              // memcpy is used because the input bytes need not be aligned for char16_t.
              std::memcpy(pair, in, sizeof pair);
              if (IsHighSurrogate(pair[0]) && IsLowSurrogate(pair[1])) return 4;
            }
            // An unpaired surrogate or other refused unit becomes one default_char, and so does a
            // refused pair.
            return std::min<size_t>(left, 2);
          });
  return result;
}

std::u16string AnsiToWide(std::string_view text) {
  std::u16string result;
  Convert(converters.FromPage(), text.data(), text.size(), result, std::u16string(1, u'\uFFFD'),
          [](const char*, size_t left) -> size_t { return std::min<size_t>(left, 1); });
  return result;
}

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  // A lower bound: each unit takes at least one byte.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // For example, the pair D800 DC00 is U+10000 and gives F0 90 80 80.
      AppendUtf8(out, 0x10000 + ((uint32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      // An unpaired surrogate of either kind.
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::u16string Utf8ToWide(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    // The lead byte fixes the length and the range of the first continuation byte, which rules out
    // overlong forms, surrogates and values above U+10FFFF.
    int length = 0;
    uint8_t low = 0x80, high = 0xBF;
    // Lead bytes 0x80..0xC1 and 0xF5..0xFF keep length 0 and so are invalid.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // Keeps the lead byte's payload bits: mask 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes.
    uint32_t code = lead & (0x3F >> length);
    size_t next = i + 1;
    bool valid = length > 0;
    for (int k = 0; valid && k < length; ++k, ++next) {
      const uint8_t byte = next < text.size() ? static_cast<uint8_t>(text[next]) : 0;
      // Stops at the first byte out of range and leaves next on it, so the next round reads that
      // byte as a lead byte: E2 82 41 gives U+FFFD for E2 82, then "A".
      if (next >= text.size() || byte < low || byte > high) {
        valid = false;
        break;
      }
      code = (code << 6) | (byte & 0x3F);
      low = 0x80;
      high = 0xBF;
    }
    // An invalid sequence becomes one U+FFFD for its longest valid beginning (at least one byte).
    i = std::max(next, i + 1);
    if (!valid) {
      out += u'\uFFFD';
    } else if (code >= 0x10000) {
      // Above U+FFFF the code becomes a surrogate pair.
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

}  // namespace quillon::platform
