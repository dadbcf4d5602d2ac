/*
 * Decodes and encodes message part bodies between two streams in quoted-printable, base64 and
 * uuencode form. The decoders read the source line by line through a text reader. They keep their
 * state between lines in the lambda's captures, a pending base64 remainder or a uuencode state
 * machine, and write each decoded piece as soon as it is complete. RfcDecodeContent and
 * RfcEncodeContent choose a coder by encoding key and fall back to a plain chunked copy.
 */
#include "mailtools/message/rfc_transfer.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "foundation/ascii_text.h"
#include "foundation/mime_coder.h"
#include "foundation/text_reader.h"
#include "mailtools/message/rfc_key.h"

namespace quillon {

namespace {

constexpr char kCrLf[] = "\r\n";

void Put(TStream& out, std::string_view bytes) {
  if (!bytes.empty()) out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void Put(TStream& out, const std::vector<uint8_t>& bytes) {
  if (!bytes.empty()) out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Calls take(line) for each line of source; stops early when take returns false.
template <typename Take>
void ForEachLine(TStream& source, Take take) {
  // A reader that cannot be created means no lines and so no output.
  std::unique_ptr<TTextReader> reader = TTextReader::Create(source);
  if (!reader) return;
  while (!reader->Eof()) {
    const std::string line = reader->ReadLine();
    // An empty line read when the reader is already at its end is not passed to take.
    if (reader->Eof() && line.empty()) break;
    if (!take(std::string_view(line))) break;
  }
}

bool StartsWithNoCase(std::string_view text, std::string_view word) {
  return EqualsNoCase(text.substr(0, word.size()), word);
}

// The name of a line "begin MODE NAME", or false when the line is no begin line or its name is
// refused.
bool ParseBeginLine(std::string_view line, std::string& name) {
  line = TrimLeft(line);
  // Requires "begin" in any letter case followed by exactly one blank; e.g. "BEGIN 644 a.txt"
  // passes, while "begin-base64" fails at index 5.
  if (!StartsWithNoCase(line, "begin") || line.size() < 6 || line[5] != ' ') return false;
  std::string_view rest = TrimLeft(line.substr(6));
  size_t mode = 0;
  while (mode < rest.size() && rest[mode] >= '0' && rest[mode] <= '7') ++mode;
  // The mode must be one or more octal digits followed by a blank, so "begin 644" with no name, or
  // "begin 6x9 a", is refused.
  if (mode == 0 || mode == rest.size() || !IsBlank(rest[mode])) return false;
  rest = TrimLeft(rest.substr(mode));
  std::string path;
  // A quoted name may hold blanks and backslash escapes and must be closed; an unquoted name ends
  // at the first blank.
  if (!rest.empty() && rest[0] == '"') {
    size_t i = 1;
    bool closed = false;
    for (; i < rest.size(); ++i) {
      if (rest[i] == '\\' && i + 1 < rest.size()) {
        path += rest[++i];
      } else if (rest[i] == '"') {
        closed = true;
        break;
      } else {
        path += rest[i];
      }
    }
    if (!closed) return false;
  } else {
    size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    path.assign(rest.substr(0, end));
  }
  // A name holding any of * < > ? | is refused, and only the part after the last slash or
  // backslash is kept; e.g. dir/a.txt gives a.txt.
  if (path.empty() || path.find_first_of("*<>?|") != std::string::npos) return false;
  const size_t slash = path.find_last_of("/\\");
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  return true;
}

int UuCount(char ch) {
  // A backquote counts 0, as a blank does; characters below a blank give a negative count, which
  // the caller refuses.
  return ch == '`' ? 0 : static_cast<uint8_t>(ch) - 32;
}

// Bytes of a data line, or -1 when the line is not one.
int UuLineBytes(std::string_view line) {
  if (line.empty()) return -1;
  const int n = UuCount(line[0]);
  if (n < 0 || n > 64) return -1;
  // After the count character, the line must hold the ceil(4n/3) characters that encode n bytes;
  // e.g. 'M' gives n = 45 and needs 60 characters.
  if (static_cast<int>(line.size()) - 1 < (n * 4 + 2) / 3) return -1;
  return n;
}

bool DecodeUuLine(std::string_view line, int count, TStream& out) {
  // The count is rounded up to whole groups of four, and any missing or control character becomes
  // a blank, which decodes as zero bits; e.g. count 1 needs 2 characters and is padded to 4.
  size_t chars = static_cast<size_t>((count * 4 + 2) / 3);
  chars = (chars + 3) / 4 * 4;
  std::string group(line.substr(1, chars));
  group.resize(chars, ' ');
  for (char& ch : group)
    if (static_cast<uint8_t>(ch) < 32) ch = ' ';
  std::optional<std::vector<uint8_t>> bytes = UuCoder().Decode(group);
  // Each group of four yields three bytes, so the decoder can return more than count and the bytes
  // are cut to it.
  if (!bytes || static_cast<int>(bytes->size()) < count) return false;
  bytes->resize(static_cast<size_t>(count));
  Put(out, *bytes);
  return true;
}

}  // namespace

void RfcDecodeQuotedPrintable(TStream& source, TStream& out) {
  std::string decoded;
  ForEachLine(source, [&](std::string_view line) {
    line = TrimControlsRight(line);
    // A trailing '=' after trimming marks a soft line break. It is removed and no CR LF is written
    // for the line, which joins it to the next.
    const bool soft = !line.empty() && line.back() == '=';
    if (soft) line.remove_suffix(1);
    decoded.clear();
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '=') {
        decoded += line[i];
        continue;
      }
      // An '=' not followed by a hex digit is dropped alone. An '=' with only one hex digit drops
      // both and keeps what follows. "=3D" gives '='.
      const int high = i + 1 < line.size() ? HexDigitValue(line[i + 1]) : -1;
      if (high < 0) continue;
      const int low = i + 2 < line.size() ? HexDigitValue(line[i + 2]) : -1;
      if (low < 0) {
        ++i;
        continue;
      }
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (!soft) decoded += kCrLf;
    Put(out, decoded);
    return true;
  });
}

void RfcDecodeBase64(TStream& source, TStream& out) {
  std::string pending;
  std::vector<uint8_t> bytes;
  ForEachLine(source, [&](std::string_view line) {
    pending += TrimControlsRight(line);
    // Only whole groups of four are decoded, and the rest waits for the next line; e.g. a
    // 6-character line decodes 4 and carries 2.
    const size_t whole = pending.size() / 4 * 4;
    if (whole > 0 && Base64Coder().Decode(std::string_view(pending).substr(0, whole), bytes))
      Put(out, bytes);
    // The prefix is removed even when Decode returned false, so a group that fails is not retried.
    pending.erase(0, whole);
    return true;
  });
  // A leftover of 1 to 3 characters is padded with '=' to one group once the source is exhausted.
  if (!pending.empty()) {
    pending.resize(4, '=');
    if (Base64Coder().Decode(pending, bytes)) Put(out, bytes);
  }
}

bool RfcDecodeUuencode(TStream& source, TStream& out, std::string* file_name) {
  if (file_name) file_name->clear();
  // Seeking skips lines until a begin line or a data line with a nonzero count. Data decodes until
  // a count of 0, and End expects the "end" line. Done and Broken stop reading.
  enum class State { kSeeking, kData, kEnd, kDone, kBroken } state = State::kSeeking;
  ForEachLine(source, [&](std::string_view line) {
    switch (state) {
      case State::kSeeking: {
        std::string name;
        if (ParseBeginLine(line, name)) {
          if (file_name) *file_name = name;
          state = State::kData;
          return true;
        }
        // Without a begin line, the first data line with a positive count starts the data and is
        // decoded by falling through.
        if (UuLineBytes(line) <= 0) return true;
        state = State::kData;
        [[fallthrough]];
      }
      case State::kData: {
        const int count = UuLineBytes(line);
        // Any line that is not a data line, an empty one included, ends the data as broken.
        if (count < 0) {
          state = State::kBroken;
          return false;
        }
        if (count == 0) {
          state = State::kEnd;
          return true;
        }
        if (!DecodeUuLine(line, count, out)) {
          state = State::kBroken;
          return false;
        }
        return true;
      }
      case State::kEnd:
        // Only the line right after the count-0 line is checked for "end", as a prefix in any case
        // after leading blanks.
        state = StartsWithNoCase(TrimLeft(line), "end") ? State::kDone : State::kBroken;
        return false;
      default:
        return false;
    }
  });
  // file_name may already have been set even when the result is false.
  return state == State::kDone;
}

void RfcDecodeContent(uint32_t encoding_key, TStream& source, TStream& out) {
  if (encoding_key == rfc_keys::kQuotedPrintable) {
    RfcDecodeQuotedPrintable(source, out);
  } else if (encoding_key == rfc_keys::kBase64) {
    RfcDecodeBase64(source, out);
  } else if (IsUuencodeKey(encoding_key)) {
    // The file name and the success result are not asked for here; the bytes decoded so far stay
    // in out either way.
    RfcDecodeUuencode(source, out);
  } else {
    // Any other key copies in 16 KiB chunks until Read gives 0 or less or a write fails.
    char buffer[16384];
    for (int64_t got; (got = source.Read(buffer, sizeof buffer)) > 0;)
      if (!out.WriteBuffer(buffer, got)) break;
  }
}

std::string RfcEncodeQuotedPrintable(std::string_view bytes) {
  std::string out;
  std::string pending;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t byte = static_cast<uint8_t>(bytes[i]);
    // A CR LF pair is a hard line break written as it is, so a lone CR or LF falls through and is
    // encoded as hex.
    const bool crlf = byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
    if (crlf) {
      out += pending;
      out += kCrLf;
      pending.clear();
      ++i;
      continue;
    }
    // The line is broken before a byte is appended once it holds 68 characters. A three-character
    // escape can bring it to 70, so a line with its soft-break '=' has at most 71 characters.
    if (pending.size() >= 68) {
      out += pending;
      out += "=\r\n";
      pending.clear();
    }
    // A blank that would end a line (before a CR, or the last byte) is encoded: decoders drop
    // trailing white space.
    const bool blank_at_end = byte == ' ' && (i + 1 == bytes.size() || bytes[i + 1] == '\r');
    // The byte '=' itself and every byte outside printable ASCII, tab included, become '=' and two
    // upper-case hex digits; e.g. '=' gives "=3D".
    if ((byte >= '!' && byte <= '~' && byte != '=') || (byte == ' ' && !blank_at_end)) {
      pending += static_cast<char>(byte);
    } else {
      pending += '=';
      AppendHex(pending, byte, HexCase::kUpper);
    }
  }
  out += pending;
  return out;
}

void RfcEncodeContent(uint32_t encoding_key, TStream& source, TStream& out,
                      std::string_view file_name) {
  try {
    if (encoding_key == rfc_keys::kQuotedPrintable) {
      // The whole source is read into memory first, because the encoder looks ahead for CR LF and
      // for a blank at the end of the data.
      std::string bytes;
      char buffer[16384];
      for (int64_t got; (got = source.Read(buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(got));
      Put(out, RfcEncodeQuotedPrintable(bytes));
    } else if (IsUuencodeKey(encoding_key)) {
      // Framing is written only with a name; without one, only the encoded lines are written.
      if (!file_name.empty()) {
        Put(out, "begin 644 ");
        Put(out, file_name);
        Put(out, kCrLf);
      }
      UuCoder().EncodeStream(source, out);
      // A count-0 line, then "end"; the CR LF written after the branches completes the "end" line.
      if (!file_name.empty()) Put(out, "`\r\nend");
    } else if (encoding_key == rfc_keys::kBase64) {
      Base64Coder().EncodeStream(source, out);
    } else {
      char buffer[16384];
      for (int64_t got; (got = source.Read(buffer, sizeof buffer)) > 0;)
        if (!out.WriteBuffer(buffer, got)) break;
    }
    // Every form, the plain copy included, ends with one CR LF.
    Put(out, kCrLf);
  } catch (const std::runtime_error&) {
    // A stream that fails ends the encoding: the caller keeps what was written.
  }
}

}  // namespace quillon
