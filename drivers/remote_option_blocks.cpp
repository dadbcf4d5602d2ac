/*
 * Encodes and decodes the two-block format for option changes, and computes, applies and splits
 * such changes. DiffOptions compares two INI stores and gives a TOptionChanges. SplitOptionChanges
 * cuts it into parts that fit a byte capacity. It uses the same size arithmetic that
 * FormatOptionBlock's output has, so each part's size is known before it is formatted. On the
 * receiving end, ReadOptionBlocks and ParseOptionBlock rebuild the blocks, and ApplyOptionChanges
 * writes them into a store.
 */
#include "drivers/remote_option_blocks.h"

#include <exception>
#include <optional>

#include "foundation/tld_params.h"

namespace quillon {

namespace {

// Every formatted line, section header or key alike, ends with these two bytes, and the size
// helpers count them.
constexpr std::string_view kLineEnd = "\r\n";
// Written and deleted again so that an empty section comes to exist.
constexpr std::string_view kProbeKey = "(Default)";

// The bytes of "[" + name + "]" plus the line end. A section "Common" takes 6 + 2 + 2 = 10.
size_t HeaderSize(const std::string& section) {
  return section.size() + 2 + kLineEnd.size();
}

// The bytes of key + "=" + value plus the line end. Key "A" with value "xy" takes 1 + 1 + 2 + 2 =
// 6.
size_t LineSize(const std::pair<std::string, std::string>& key) {
  return key.first.size() + 1 + key.second.size() + kLineEnd.size();
}

size_t SectionSize(const TOptionBlockSection& section) {
  size_t size = HeaderSize(section.name);
  for (const auto& key : section.keys) size += LineSize(key);
  return size;
}

void EnsureSection(platform::IniFile& ini, const std::string& section) {
  // An existing section is left alone, so its keys are untouched.
  if (ini.SectionExists(section)) return;
  ini.WriteString(section, kProbeKey, "");
  ini.DeleteKey(section, kProbeKey);
}

}  // namespace

std::string FormatOptionBlock(const TOptionBlock& block) {
  std::string text;
  // The exact size is reserved ahead, so FormattedSize must match the appends below byte for byte.
  text.reserve(FormattedSize(block));
  for (const TOptionBlockSection& section : block) {
    text.append("[").append(section.name).append("]").append(kLineEnd);
    for (const auto& [key, value] : section.keys) {
      text.append(key).append("=").append(value).append(kLineEnd);
    }
  }
  return text;
}

size_t FormattedSize(const TOptionBlock& block) {
  size_t size = 0;
  for (const TOptionBlockSection& section : block) size += SectionSize(section);
  return size;
}

TOptionBlock ParseOptionBlock(std::string_view text) {
  TOptionBlock block;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a newline the rest of the text is the last line; otherwise the newline is consumed
    // along with the line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Strips the CR of a CR LF ending, so both endings give the same line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.front() == '[') {
      // The last "]" ends the name, so "[a]b]" names "a]b". With no "]" the rest of the line is
      // the name.
      const size_t close = line.rfind(']');
      const std::string_view name =
          close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1);
      block.push_back(TOptionBlockSection{std::string(name), {}});
      continue;
    }
    // A key line before the first section has no section to join and is dropped.
    if (block.empty()) continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      block.back().keys.emplace_back(std::string(line), std::string());
    } else {
      block.back().keys.emplace_back(std::string(line.substr(0, equals)),
                                     std::string(line.substr(equals + 1)));
    }
  }
  return block;
}

TOptionChanges DiffOptions(const platform::IniFile& from, const platform::IniFile& to) {
  TOptionChanges changes;
  // Keys of `to` that are new or changed. A section whose keys all match `from`, or an empty
  // section, adds nothing to the first block.
  for (const std::string& section : to.Sections()) {
    TOptionBlockSection entry{section, {}};
    for (const std::string& key : to.Keys(section)) {
      const std::string value = to.ReadString(section, key);
      const std::optional<std::string> before = from.Find(section, key);
      if (!before || *before != value) entry.keys.emplace_back(key, value);
    }
    if (!entry.keys.empty()) changes.changed.push_back(std::move(entry));
  }
  for (const std::string& section : from.Sections()) {
    TOptionBlockSection entry{section, {}};
    // A surviving section reports only its missing keys and is skipped when none is missing. A
    // vanished section goes into removed without keys, which ApplyOptionChanges reads as erasing
    // it whole.
    if (to.SectionExists(section)) {
      for (const std::string& key : from.Keys(section)) {
        if (!to.ValueExists(section, key)) entry.keys.emplace_back(key, std::string());
      }
      if (entry.keys.empty()) continue;
    }
    changes.removed.push_back(std::move(entry));
  }
  return changes;
}

size_t ApplyOptionChanges(platform::IniFile& target, const TOptionChanges& changes) {
  size_t skipped = 0;
  for (const TOptionBlockSection& section : changes.changed) {
    try {
      // Only a section listed without keys needs EnsureSection; for the other sections, the key
      // writes below do all the work.
      if (section.keys.empty()) EnsureSection(target, section.name);
    } catch (const std::exception&) {
      // Each entry that throws counts once and the loop goes on, so one bad key does not stop the
      // rest of the block.
      ++skipped;
    }
    for (const auto& [key, value] : section.keys) {
      try {
        target.WriteString(section.name, key, value);
      } catch (const std::exception&) {
        ++skipped;
      }
    }
  }
  // Removals run after all writes, so a key that is both written and removed ends up deleted.
  for (const TOptionBlockSection& section : changes.removed) {
    if (section.keys.empty()) {
      target.EraseSection(section.name);
      continue;
    }
    for (const auto& key : section.keys) target.DeleteKey(section.name, key.first);
  }
  return skipped;
}

std::vector<TOptionChanges> SplitOptionChanges(
    const TOptionChanges& changes, size_t capacity,
    std::vector<std::pair<std::string, std::string>>* left_out) {
  std::vector<TOptionChanges> parts;
  TOptionChanges current;
  size_t used = 0;
  // Pushes the current part only when it holds something, then starts counting afresh.
  const auto start_part = [&] {
    if (!current.Empty()) parts.push_back(std::move(current));
    current = TOptionChanges{};
    used = 0;
  };
  const auto leave_out = [&](const std::string& section, const std::string& key) {
    if (left_out != nullptr) left_out->emplace_back(section, key);
  };

  // Both blocks go through one loop by member pointer, changed first. `used` counts the two blocks
  // of a part together, as the capacity covers both.
  for (TOptionBlock TOptionChanges::*block : {&TOptionChanges::changed, &TOptionChanges::removed}) {
    for (const TOptionBlockSection& section : changes.*block) {
      const size_t header = HeaderSize(section.name);
      if (section.keys.empty()) {
        // A keyless section needs only its header. With capacity 8, section "Common" (10 bytes) is
        // left out with an empty key.
        if (header > capacity) {
          leave_out(section.name, std::string());
          continue;
        }
        if (used + header > capacity) start_part();
        (current.*block).push_back(TOptionBlockSection{section.name, {}});
        used += header;
        continue;
      }
      // Whether the section is already named in the current part's block.
      bool named = false;
      for (const auto& key : section.keys) {
        const size_t line = LineSize(key);
        // A key that cannot fit even with its header in an empty part is left out. For example,
        // with capacity 20 and a "Common" header of 10 bytes, an 11-byte line is left out.
        if (header + line > capacity) {
          leave_out(section.name, key.first);
          continue;
        }
        // The header is charged only when the section is not yet named in this part. A new part
        // resets `named`, so the section is named again there.
        if (used + line + (named ? 0 : header) > capacity) {
          start_part();
          named = false;
        }
        if (!named) {
          (current.*block).push_back(TOptionBlockSection{section.name, {}});
          used += header;
          named = true;
        }
        (current.*block).back().keys.push_back(key);
        used += line;
      }
    }
  }
  // Pushes the last part, or a single empty part when nothing was placed. That includes the case
  // where every entry was left out, so the result is never empty.
  if (!current.Empty() || parts.empty()) parts.push_back(std::move(current));
  return parts;
}

void WriteOptionBlocks(TltldStream& stream, const TOptionChanges& changes) {
  for (const TOptionBlock* block : {&changes.changed, &changes.removed}) {
    const std::string text = FormatOptionBlock(*block);
    // The length is written even for an empty block, so the reader always finds two lengths; the
    // text follows only when it is not empty.
    stream.WriteInt32(static_cast<uint32_t>(text.size()));
    if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  }
}

bool ReadOptionBlocks(TltldStream& stream, int64_t limit, TOptionChanges& changes) {
  // Remembered so that a failure on the second block also rewinds past the first one.
  const int64_t start = stream.Position();
  std::string texts[2];
  for (std::string& text : texts) {
    if (!ReadStrParam(stream, limit, text)) {
      stream.SetPosition(start);
      return false;
    }
  }
  changes.changed = ParseOptionBlock(texts[0]);
  changes.removed = ParseOptionBlock(texts[1]);
  return true;
}

}  // namespace quillon
