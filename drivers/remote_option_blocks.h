#pragma once
// Option blocks: how the server's option sections travel between the console's option mirror and
// the server. A block is INI text: a line "[" + section + "]", then one line key + "=" + value per
// key, every line ended by CR LF. Changes travel as two blocks:
//  - the first lists keys with new values, to be written;
//  - the second lists removals: a key listed under a section (as "key=" with no value) is
//    deleted, and a section listed without keys is erased whole.
// The console sends its changes this way (520) and the server answers a refresh (519) the same
// way, so one codec serves both ends. On the wire each block is a 32-bit length and the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/tld_stream.h"
#include "platform/ini_file.h"

namespace quillon {

struct TOptionBlockSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;

  friend bool operator==(const TOptionBlockSection&, const TOptionBlockSection&) = default;
};

using TOptionBlock = std::vector<TOptionBlockSection>;

struct TOptionChanges {
  // Keys with new values (and sections that exist, when listed without keys).
  TOptionBlock changed;
  // Keys to delete, and sections without keys to erase.
  TOptionBlock removed;

  bool Empty() const { return changed.empty() && removed.empty(); }
  friend bool operator==(const TOptionChanges&, const TOptionChanges&) = default;
};

// The INI text of a block.
std::string FormatOptionBlock(const TOptionBlock& block);
// The bytes FormatOptionBlock gives for the block.
size_t FormattedSize(const TOptionBlock& block);

// Reads INI text. Lines end with CR LF or LF; empty lines and lines before the first section are
// skipped. A line beginning with "[" names a section (up to its last "]"); any other line is a
// key up to its first "=" and a value after it (a line without "=" is a key with an empty
// value). Names and values are taken byte for byte. Any input gives a result.
TOptionBlock ParseOptionBlock(std::string_view text);

// What turns `from` into `to`: in the first block every key of `to` whose value differs from
// `from` or is missing there; in the second, for every section of `from` still in `to`, each key
// no longer in `to`, and every section of `from` no longer in `to` as a section without keys.
// Names compare without regard to ASCII case, as the store compares them.
TOptionChanges DiffOptions(const platform::IniFile& from, const platform::IniFile& to);

// Writes the first block into `target`, then applies the removals of the second. A section of
// the first block without keys is created empty when missing. An entry the store cannot hold (an
// empty key, or one that begins with ";", "#" or "[") is skipped; the result counts the skipped
// entries.
size_t ApplyOptionChanges(platform::IniFile& target, const TOptionChanges& changes);

// Splits the changes into parts whose two formatted blocks together take at most `capacity`
// bytes, keeping the order of the entries; a section whose keys are spread over several parts is
// named again in each of them, so that no part lists it without keys by accident. Changes that
// fit give one part, and no changes one empty part. An entry that cannot fit even alone is left
// out and listed in `left_out` as section and key (the key is empty for a section).
std::vector<TOptionChanges> SplitOptionChanges(
    const TOptionChanges& changes, size_t capacity,
    std::vector<std::pair<std::string, std::string>>* left_out = nullptr);

// Appends the two blocks to the stream: each a 32-bit length and the text.
void WriteOptionBlocks(TltldStream& stream, const TOptionChanges& changes);
// Reads two blocks at the stream's position, within `limit` bytes of the stream (a length of -1
// reads as an empty block). False, leaving `changes` and the position as they were, when either
// block does not lie within the limit.
bool ReadOptionBlocks(TltldStream& stream, int64_t limit, TOptionChanges& changes);

}  // namespace quillon
