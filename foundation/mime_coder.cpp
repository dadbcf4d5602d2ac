/*
 * Converts bytes to and from six-bit text forms, each described by one MimeAlphabet row.
 * Compile-time tables built from those rows serve both directions. A decode table per kind maps
 * every byte value to its six-bit value or to kInvalid. A pair table per kind gives two characters
 * for every 12-bit value. TMimeCoder only points at its row, so Encode, Decode and EncodeStream
 * share the same read-only tables.
 */
#include "foundation/mime_coder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/error.h"
#include "foundation/stream.h"

namespace quillon {

struct MimeAlphabet {
  MimeKind kind;
  std::string_view chars;  // 64 characters, index order
  char padding;
  // Input bytes per output line for EncodeStream. Every row uses a multiple of 3, so only a
  // stream's last line can carry padding.
  int bytes_per_line;
};

namespace {

// uuencode: index 0 is the grave accent, index i from 1 to 63 is the character 32 + i.
constexpr MimeAlphabet kAlphabets[] = {
    {MimeKind::Base64, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", '=', 57},
    {MimeKind::Uuencode, "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_", '`',
     45},
    {MimeKind::Xxencode, "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", '+',
     45},
    {MimeKind::FolderName, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,", '=',
     54},
};
constexpr int kKinds = std::size(kAlphabets);

// Checked at compile time, because a kind's value indexes kAlphabets and both table arrays
// directly.
static_assert([] {
  for (int k = 0; k < kKinds; ++k)
    if (kAlphabets[k].chars.size() != 64 || static_cast<int>(kAlphabets[k].kind) != k) return false;
  return true;
}());

// Marks a character outside the alphabet in a decode table.
constexpr uint8_t kInvalid = 65;

using DecodeTable = std::array<uint8_t, 256>;

// The padding character maps to zero, and for uuencode so does the blank. The alphabet loop runs
// last, so where the padding is also index 0 of the alphabet (uuencode and xxencode), its value is
// 0 either way.
constexpr std::array<DecodeTable, kKinds> BuildDecodeTables() {
  std::array<DecodeTable, kKinds> tables{};
  for (int k = 0; k < kKinds; ++k) {
    DecodeTable& t = tables[k];
    t.fill(kInvalid);
    t[static_cast<uint8_t>(kAlphabets[k].padding)] = 0;
    if (kAlphabets[k].kind == MimeKind::Uuencode) t[' '] = 0;
    for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabets[k].chars[i])] = i;
  }
  return tables;
}

constexpr auto kDecodeTables = BuildDecodeTables();

// The two characters of every 12-bit value, so that a group of three bytes takes two lookups.
using PairTable = std::array<std::array<char, 2>, 4096>;

// Entry v holds the characters for its high and low six bits; e.g. base64 entry 0x041 is "BB".
constexpr std::array<PairTable, kKinds> BuildPairTables() {
  std::array<PairTable, kKinds> tables{};
  for (int k = 0; k < kKinds; ++k)
    for (int v = 0; v < 4096; ++v)
      tables[k][v] = {kAlphabets[k].chars[v >> 6], kAlphabets[k].chars[v & 63]};
  return tables;
}

constexpr auto kPairTables = BuildPairTables();

// Writes 4 * ceil(n / 3) characters to out.
void EncodeTo(const MimeAlphabet& a, const uint8_t* in, size_t n, char* out) {
  const PairTable& pairs = kPairTables[static_cast<int>(a.kind)];
  // Each full group becomes a 24-bit value whose two 12-bit halves each give two characters. E.g.
  // base64 "Man" gives 0x4D616E, whose halves 0x4D6 and 0x16E give "TW" and "Fu".
  for (; n >= 3; n -= 3, in += 3, out += 4) {
    uint32_t v = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
    std::memcpy(out, pairs[v >> 12].data(), 2);
    std::memcpy(out + 2, pairs[v & 0xFFF].data(), 2);
  }
  const char* chars = a.chars.data();
  // The last one or two bytes are zero-extended. One byte gives two characters and two paddings,
  // two bytes give three characters and one padding; e.g. base64 "M" becomes "TQ==".
  if (n > 0) {
    uint32_t v = (uint32_t{in[0]} << 16) | (n == 2 ? uint32_t{in[1]} << 8 : 0);
    out[0] = chars[v >> 18];
    out[1] = chars[(v >> 12) & 63];
    out[2] = n == 2 ? chars[(v >> 6) & 63] : a.padding;
    out[3] = a.padding;
  }
}

}  // namespace

// Rejects an integer cast to MimeKind outside the table range before it can index anything.
TMimeCoder::TMimeCoder(MimeKind kind) {
  int k = static_cast<int>(kind);
  if (k < 0 || k >= kKinds) throw Error("Unknown MIME coding kind");
  alphabet_ = &kAlphabets[k];
}

MimeKind TMimeCoder::Kind() const {
  return alphabet_->kind;
}
std::string_view TMimeCoder::Alphabet() const {
  return alphabet_->chars;
}
char TMimeCoder::Padding() const {
  return alphabet_->padding;
}
int TMimeCoder::BytesPerLine() const {
  return alphabet_->bytes_per_line;
}

// Sized up front at four characters per started group, e.g. 4 bytes give 8 characters; EncodeTo
// fills every one.
std::string TMimeCoder::Encode(std::span<const uint8_t> bytes) const {
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  EncodeTo(*alphabet_, bytes.data(), bytes.size(), text.data());
  return text;
}

std::string TMimeCoder::Encode(std::string_view bytes) const {
  return Encode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<uint8_t>> TMimeCoder::Decode(std::string_view text) const {
  std::vector<uint8_t> out;
  if (!Decode(text, out)) return std::nullopt;
  return out;
}

bool TMimeCoder::Decode(std::string_view text, std::vector<uint8_t>& out) const {
  const DecodeTable& t = kDecodeTables[static_cast<int>(alphabet_->kind)];
  const auto* in = reinterpret_cast<const uint8_t*>(text.data());
  const size_t groups = text.size() / 4;

  uint8_t bad = 0;
  // Characters after the last whole group are only validated: "QUJDRA" decodes "QUJD" to "ABC" and
  // drops the valid "RA", while an invalid character there fails the whole text.
  for (size_t i = groups * 4; i < text.size(); ++i) bad |= t[in[i]];
  if (bad & 0x40) return false;

  size_t count = groups * 3;
  // Only "=" padding shortens the count. The padding of uuencode and xxencode is alphabet index 0,
  // so it decodes as zero bytes that stay in the output.
  if (groups > 0 && alphabet_->padding == '=') {
    size_t pads = 0;
    while (pads < 4 && in[groups * 4 - 1 - pads] == '=') ++pads;
    // E.g. "QQ==" has two pads, so that group yields 1 byte.
    count -= pads <= 2 ? pads : 3;
  }

  // Every value is below 64 except kInvalid, which has bit 6 set; the check runs once at the end
  // so that the loop stays free of branches. Decoding goes to a scratch buffer first, leaving out
  // untouched on failure.
  std::vector<uint8_t> bytes(groups * 3);
  uint8_t* o = bytes.data();
  for (size_t g = 0; g < groups; ++g, in += 4, o += 3) {
    uint8_t a = t[in[0]], b = t[in[1]], c = t[in[2]], d = t[in[3]];
    bad |= a | b | c | d;
    // The four six-bit values form one 24-bit value, which is split into three bytes.
    uint32_t v = (uint32_t{a} << 18) | (uint32_t{b} << 12) | (uint32_t{c} << 6) | d;
    o[0] = static_cast<uint8_t>(v >> 16);
    o[1] = static_cast<uint8_t>(v >> 8);
    o[2] = static_cast<uint8_t>(v);
  }
  if (bad & 0x40) return false;
  // Drops the bytes that padding stood for; count never exceeds groups * 3.
  bytes.resize(count);
  out.swap(bytes);
  return true;
}

// Encodes chunks of 512 lines' worth of input line by line into out. out is written to the
// destination whenever fewer than kFlushBelow of its kOutCapacity characters remain free.
bool TMimeCoder::EncodeStream(TStream& source, TStream& destination) const {
  try {
    constexpr size_t kOutCapacity = 8192;
    constexpr size_t kFlushBelow = 200;
    const size_t per_line = static_cast<size_t>(alphabet_->bytes_per_line);
    const size_t chunk_size = 512 * per_line;
    const bool counted_lines = alphabet_->kind == MimeKind::Uuencode;

    // A source that knows its size lets a read that stops early count as a failure.
    const int64_t start = source.Position();
    const int64_t size = source.GetSize();
    // A negative position, or a size below the position, leaves the size unknown; then no
    // completeness check is made.
    const int64_t expected = start >= 0 && size >= start ? size - start : -1;

    std::vector<uint8_t> chunk(chunk_size);
    std::string out;
    out.reserve(kOutCapacity);
    auto flush = [&] {
      if (out.empty()) return true;
      bool ok = destination.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
      out.clear();
      return ok;
    };

    int64_t total = 0;
    for (;;) {
      size_t have = 0;
      // Reads until the chunk is full or the source reports its end. So every chunk but the last
      // is whole, and only the last can hold a short line.
      while (have < chunk_size) {
        int64_t got = source.Read(chunk.data() + have, static_cast<int64_t>(chunk_size - have));
        // A read error stops the function, and whatever was already written stays in the
        // destination.
        if (got < 0) return false;
        if (got == 0) break;
        have += static_cast<size_t>(got);
      }
      total += static_cast<int64_t>(have);
      for (size_t pos = 0; pos < have; pos += per_line) {
        size_t n = std::min(per_line, have - pos);
        // E.g. a full uuencode line of 45 bytes starts with "M" (32 + 45), a final line of 10
        // bytes with "*".
        if (counted_lines) out.push_back(static_cast<char>(32 + n));
        size_t at = out.size();
        out.resize(at + 4 * ((n + 2) / 3));
        EncodeTo(*alphabet_, chunk.data() + pos, n, out.data() + at);
        out += "\r\n";
        // A line adds at most 79 characters, and flushing once more than 7992 are used keeps out
        // within the 8192 it reserved.
        if (kOutCapacity - out.size() < kFlushBelow && !flush()) return false;
      }
      // A partial chunk means the source has ended. A source that is an exact multiple of the
      // chunk size ends on the next, empty chunk.
      if (have < chunk_size) break;
    }
    if (!flush()) return false;
    // Reading fewer bytes than the size promised gives false, even though every byte that was read
    // has been written.
    return expected < 0 || total >= expected;
  } catch (const std::runtime_error&) {
    // A stream that raises its failure instead of returning it.
    return false;
  }
}

// Function-local statics: each coder is built once, on its first call, which C++ serialises even
// when several threads make that first call at once.
const TMimeCoder& Base64Coder() {
  static const TMimeCoder coder(MimeKind::Base64);
  return coder;
}

const TMimeCoder& UuCoder() {
  static const TMimeCoder coder(MimeKind::Uuencode);
  return coder;
}

const TMimeCoder& FolderNameCoder() {
  static const TMimeCoder coder(MimeKind::FolderName);
  return coder;
}

}  // namespace quillon
