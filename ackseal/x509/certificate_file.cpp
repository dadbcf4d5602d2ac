/*
 * Reads the signing certificate out of a file's text. The text is split into trimmed lines, each
 * with the offset of the line after it. The first BEGIN/END pair for a label is located and the
 * Base64 between the two lines is decoded. DecodeArmor takes one block at a time off the front of
 * a string_view. LoadCertificate loops over those blocks and keeps the first that is exactly one
 * certificate with an accepted key, and LoadCertificateFile feeds it a file's bytes. When no
 * armoured block is left, the remaining text is taken as DER and the view is emptied, so the loop
 * always ends.
 */
#include "ackseal/x509/certificate_file.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "foundation/ascii_text.h"
#include "foundation/error.h"
#include "foundation/mime_coder.h"

namespace quillon::ackseal {

namespace {

// One line with its surrounding blanks and control characters trimmed; next lets DecodeArmor cut
// the view just past an END line without recounting offsets.
struct Line {
  std::string_view text;  // trimmed
  size_t next = 0;        // offset of the following line in the whole text
};

// Splits on LF only, so a CR before it is left for TrimControls to remove. A last line without a
// newline still becomes a line, with next equal to text.size(), and empty text yields no lines.
// Example: "a\r\nb" gives {"a", 3} and {"b", 4}.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t newline = text.find('\n', start);
    const size_t end = newline == std::string_view::npos ? text.size() : newline;
    const size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
    lines.push_back({TrimControls(text.substr(start, end - start)), next});
    start = next;
  }
  return lines;
}

struct Block {
  size_t begin = 0;  // index of the BEGIN line
  size_t end = 0;    // index of the END line
};

// Only the first BEGIN line for the label counts: if no END line follows it, the label is treated
// as absent even when a later BEGIN/END pair exists. The END taken is the first matching one after
// the BEGIN.
std::optional<Block> FindBlock(const std::vector<Line>& lines, std::string_view label) {
  const std::string begin = "-----BEGIN " + std::string(label) + "-----";
  const std::string end = "-----END " + std::string(label) + "-----";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].text != begin) continue;
    for (size_t j = i + 1; j < lines.size(); ++j) {
      if (lines[j].text == end) return Block{i, j};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// The Base64 body of a block with its header lines skipped; none when it does not decode. The
// header fields (Proc-Type, DEK-Info) name an encryption that no certificate uses, so they are
// not read.
std::optional<ByteBuffer> DecodeBody(const std::vector<Line>& lines, const Block& block) {
  size_t first = block.begin + 1;
  // A header exists only when the first body line holds a colon; it then runs up to the first
  // empty line, and a header with no empty line before END leaves nothing to decode.
  if (first < block.end && lines[first].text.find(':') != std::string_view::npos) {
    while (first < block.end && !lines[first].text.empty()) ++first;
  }
  std::string base64;
  for (size_t i = first; i < block.end; ++i) {
    for (char c : lines[i].text) {
      // Every byte at or below a space is dropped, which removes blanks, tabs and stray control
      // characters anywhere in a line; the unsigned comparison keeps bytes above 0x7F, so they
      // reach the decoder.
      if (static_cast<unsigned char>(c) > ' ') base64.push_back(c);
    }
  }
  std::vector<uint8_t> bytes;
  if (!Base64Coder().Decode(base64, bytes)) return std::nullopt;
  return ByteBuffer(bytes);
}

}  // namespace

ByteBuffer DecodeArmor(std::string_view& text) {
  const std::vector<Line> lines = SplitLines(text);
  // Labels are tried in kArmorLabels order over the whole text, so a CERTIFICATE block later in
  // the file is taken before an earlier block of another label.
  for (std::string_view label : kArmorLabels) {
    const std::optional<Block> block = FindBlock(lines, label);
    if (!block) continue;
    std::optional<ByteBuffer> body = DecodeBody(lines, *block);
    // A block whose body does not decode ends the search: no further label is tried, and the whole
    // remaining text, armour included, falls through to the DER case below.
    if (!body) break;
    // Removes everything up to and including the END line and its newline, which also drops any
    // text or other blocks before the BEGIN line.
    text.remove_prefix(lines[block->end].next);
    return std::move(*body);
  }
  // With no usable armour the raw bytes are returned as DER; text is never empty here when called
  // from LoadCertificate, so an empty result there can only come from an armoured body.
  ByteBuffer der(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  text = {};
  return der;
}

std::unique_ptr<TX509Certificate> LoadCertificate(std::string_view file_text) {
  std::string_view rest = file_text;
  while (!rest.empty()) {
    const ByteBuffer block = DecodeArmor(rest);
    // Reached only for an armoured block whose body decodes to no bytes, since non-empty text
    // taken as DER is never empty.
    if (block.empty()) throw Error("LoadCertificate:DecodeArmor");
    auto certificate = std::make_unique<TX509Certificate>();
    size_t pos = 0;
    // A partial decode and a certificate followed by extra bytes are both skipped rather than
    // thrown, so the next block is tried.
    if (!certificate->Decode(block, pos) || pos != block.size()) continue;
    // A certificate whose key AcceptPublicKey refuses is skipped the same way; the verifier it
    // returns is discarded.
    if (!AcceptPublicKey(*certificate)) continue;
    certificate->ComputeKeyId();
    return certificate;
  }
  // Also reached for empty file text, which never enters the loop.
  throw Error("LoadCertificate");
}

std::unique_ptr<TX509Certificate> LoadCertificateFile(const std::string& path) {
  const auto cannot_open = [&path] { return Error("Cannot open file \"" + path + "\""); };
  // Binary mode, so CR LF and DER bytes reach the parser unchanged.
  std::ifstream file(path, std::ios::binary);
  if (!file) throw cannot_open();
  std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Only bad() counts as a read failure here; reaching the end of the data is the normal way the
  // copy stops.
  if (file.bad()) throw cannot_open();
  return LoadCertificate(contents);
}

}  // namespace quillon::ackseal
