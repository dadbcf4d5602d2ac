#pragma once
// Six-bit text forms of bytes: base64, uuencode, xxencode and the folder-name variant of base64.
// A coder holds no state beyond its kind, so one instance may serve any number of threads.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class TStream;

enum class MimeKind : int { Base64 = 0, Uuencode = 1, Xxencode = 2, FolderName = 3 };

struct MimeAlphabet;

class TMimeCoder {
 public:
  // Raises Error for a kind outside the four above.
  explicit TMimeCoder(MimeKind kind);

  MimeKind Kind() const;
  // The 64 characters, index order.
  std::string_view Alphabet() const;
  char Padding() const;
  // Input bytes per line of EncodeStream.
  int BytesPerLine() const;

  // Four characters per started group of three bytes, most significant bits first, no line
  // breaks. A final group of one byte gives two characters, of two bytes three; the rest of the
  // group is the padding character, and the unused low bits are zero.
  std::string Encode(std::span<const uint8_t> bytes) const;
  std::string Encode(std::string_view bytes) const;

  // The bytes of a text, or nothing when any character is outside the alphabet (the padding
  // character decodes as zero bits; for uuencode so does the blank). Only complete groups of
  // four characters are decoded; characters of an incomplete last group are checked and
  // ignored. When the padding is "=", one or two trailing "=" in the last group leave two or one
  // bytes of it, three or four leave none. So a text of whole groups decodes to
  // (groups * 3 - trailing "="), and "QQ" (no padding) to nothing. Line breaks are not allowed.
  std::optional<std::vector<uint8_t>> Decode(std::string_view text) const;
  // The same into out: replaced on success, left untouched on failure.
  bool Decode(std::string_view text, std::vector<uint8_t>& out) const;

  // Encodes source from its position to its end into lines of BytesPerLine input bytes, each
  // ending in CR LF; uuencode lines start with the character 32 + the line's byte count. True
  // when everything was read and written; false on a short read, a failed write or a stream that
  // raises its failure (std::runtime_error). Running out of memory reaches the caller.
  bool EncodeStream(TStream& source, TStream& destination) const;

 private:
  const MimeAlphabet* alphabet_;
};

// The coders shared by the whole program.
const TMimeCoder& Base64Coder();
const TMimeCoder& UuCoder();
const TMimeCoder& FolderNameCoder();

}  // namespace quillon
