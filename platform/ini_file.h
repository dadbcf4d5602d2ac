#pragma once
// An INI file held in memory: sections of key=value lines. Section and key names compare without
// regard to ASCII case; sections and keys keep the order they were read or added in. Values are
// 8-bit texts in the system code page and are kept byte for byte. When a key or a section appears
// twice in a file, the first one counts; the later ones are still written back on saving, as are
// lines of a section that are not key=value lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::platform {

class IniFile {
 public:
  IniFile() = default;

  // Reads the file at path; a missing file gives an empty store and returns false. Throws
  // PlatformError, leaving the store as it was, when the file exists but cannot be read.
  bool Load(const std::string& path);
  // Replaces the contents with INI text (lines end with LF or CR LF; ";" and "#" start comment
  // lines; blanks around names and values are dropped; lines outside any section are ignored;
  // a leading UTF-8 byte order mark is skipped). Comments are not kept.
  void Parse(std::string_view text);
  // Writes the file (CR LF line ends) through a temporary file renamed into place; an existing
  // file keeps its mode, and a symbolic link stays a link to the file written.
  // Returns false, leaving the file as it was, when it cannot be written.
  bool Save(const std::string& path) const;
  std::string Text() const;

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> Sections() const;
  // Each key once, in the order of first appearance.
  std::vector<std::string> Keys(std::string_view section) const;
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value = {}) const;
  // Decimal, or hexadecimal with a "0x" prefix; the default when absent or not a number.
  int64_t ReadInteger(std::string_view section, std::string_view key, int64_t default_value) const;
  // "0" is false, any other number true; the default when absent or not a number.
  bool ReadBool(std::string_view section, std::string_view key, bool default_value) const;

  // Sets the first key of that name, adding section and key when missing. Throws
  // std::invalid_argument for what the file could not hold: a line break in any of the three, or a
  // key that is empty, contains "=" or begins with "[", ";" or "#".
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int64_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // Removes every key of that name from the section.
  void DeleteKey(std::string_view section, std::string_view key);
  void EraseSection(std::string_view section);
  void Clear();

 private:
  struct Entry {
    std::string key;  // the whole line when bare
    std::string value;
    bool bare = false;  // a line without a key, kept only to be written back
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;

  std::vector<Section> sections_;
};

}  // namespace quillon::platform
