/*
 * Keeps an INI file as a list of sections, each a list of entries, and moves it between disk and
 * memory. Load reads the whole file and hands the text to Parse; Text renders the sections back
 * with CR LF line ends; Save writes that text to a fresh temporary file and renames it over the
 * target. Lookups go through FindSection and a linear scan with ASCII case folding, so the first
 * section or key of a name wins. WriteString runs CheckWritable first, so text it stores parses
 * back as written.
 */
#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "platform/error.h"

namespace quillon::platform {

namespace {

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // find_last_not_of cannot miss once first was found; for "  ab " first is 2 and last is 3,
  // giving length 2.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != text.npos;
}

// A text that could not be read back as written would break the file's lines apart (and could
// forge sections or keys), so it is refused. The value never appears in the message: it may be a
// password.
void CheckWritable(std::string_view section, std::string_view key, std::string_view value) {
  const std::string where =
      "section \"" + std::string(section) + "\", key \"" + std::string(key) + "\"";
  if (HasLineBreak(section)) throw std::invalid_argument("INI section name with a line break");
  const std::string_view name = Trim(key);
  // The trimmed key is what Parse would read back: a leading "[" would read as a section header,
  // ";" or "#" as a comment, and an "=" would split the key.
  if (name.empty() || HasLineBreak(key) || key.find('=') != key.npos || name[0] == '[' ||
      name[0] == ';' || name[0] == '#') {
    throw std::invalid_argument("Invalid INI key name in " + where);
  }
  if (HasLineBreak(value)) throw std::invalid_argument("INI value with a line break in " + where);
}

std::optional<int64_t> ParseInteger(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // The size test keeps a bare "0x" out of the hex path; as decimal it then fails, because
  // from_chars stops after the "0".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  // For an unsigned type, from_chars takes no sign, so "--5" fails here; a number beyond 64 bits
  // gives result_out_of_range.
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (base == 16) {
    // Hexadecimal gives the 64-bit pattern: "0xFFFFFFFFFFFFFFFF" is -1.
    const uint64_t bits = negative ? 0 - magnitude : magnitude;
    return static_cast<int64_t>(bits);
  }
  // A negative magnitude may reach 2^63, so "-9223372036854775808" parses; "9223372036854775808"
  // exceeds the positive limit and gives nullopt.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (magnitude > limit) return std::nullopt;
  // Negation is done in unsigned arithmetic, so 2^63 turns into INT64_MIN without signed overflow.
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // write may take fewer bytes than asked; the loop resumes from the remainder.
    const ssize_t written = write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "file.ini" gives ".", "/x.ini" gives "/" and "a/b.ini" gives "a".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool IniFile::Load(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A path through a regular file (ENOTDIR) counts as missing, like an absent file.
    if (errno == ENOENT || errno == ENOTDIR) {
      Clear();
      return false;
    }
    ThrowPlatformError("Cannot open INI file \"" + path + "\"", errno);
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      // errno is saved before close, which may overwrite it.
      const int error = errno;
      close(fd);
      ThrowPlatformError("Cannot read INI file \"" + path + "\"", error);
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  // Parse runs only after the whole file has been read, so a failed read leaves the store as it
  // was.
  Parse(text);
  return true;
}

void IniFile::Parse(std::string_view text) {
  Clear();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Section* current = nullptr;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline; it is then consumed whole.
    text.remove_prefix(end == text.npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // rfind takes the last bracket, so "[a]b]" names the section "a]b"; a "[" line without "]"
      // falls through as an ordinary line.
      const size_t close = line.rfind(']');
      if (close != line.npos) {
        const std::string_view name = Trim(line.substr(1, close - 1));
        // A repeated section continues the first one of that name.
        current = FindSection(name);
        // The pointer into sections_ stays valid only until the next section is added, since
        // emplace_back may move the vector.
        if (!current) current = &sections_.emplace_back(Section{std::string(name), {}});
        continue;
      }
    }
    // Lines before the first section header are dropped.
    if (!current) continue;
    const size_t equals = line.find('=');
    // A line without "=", or with nothing before it, has an empty key and is kept as a bare line.
    const std::string_view key =
        equals == line.npos ? std::string_view() : Trim(line.substr(0, equals));
    if (key.empty()) {
      // Not a key, but kept so that saving the file loses nothing.
      current->entries.push_back(Entry{std::string(line), {}, true});
    } else {
      current->entries.push_back(
          Entry{std::string(key), std::string(Trim(line.substr(equals + 1))), false});
    }
  }
}

std::string IniFile::Text() const {
  std::string text;
  for (const Section& section : sections_) {
    // Sections after the first are preceded by a blank line.
    if (!text.empty()) text += "\r\n";
    text += '[';
    text += section.name;
    text += "]\r\n";
    for (const Entry& entry : section.entries) {
      text += entry.key;
      if (!entry.bare) {
        text += '=';
        text += entry.value;
      }
      text += "\r\n";
    }
  }
  return text;
}

bool IniFile::Save(const std::string& path) const {
  // Writing through a symbolic link keeps the link.
  std::string target = path;
  struct stat st {};
  // When realpath fails, target stays path, and the rename replaces the link itself.
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* resolved = realpath(path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  // st is filled again here from the resolved target; its mode and owner are copied onto the
  // temporary file.
  const bool exists = stat(target.c_str(), &st) == 0;

  std::random_device random;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    // The temporary sits beside the target, so the rename stays within one file system. O_EXCL
    // refuses an existing name, and only an EEXIST clash draws another name, up to 16 times.
    temporary = target + ".~" + std::to_string(random() % 1000000000u);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  bool ok = true;
  if (exists) {
    ok = fchmod(fd, st.st_mode & 07777) == 0;
    // Only a privileged user can hand the file back to its owner; others keep what they made.
    if (st.st_uid != geteuid() || st.st_gid != getegid()) (void)fchown(fd, st.st_uid, st.st_gid);
  }
  // fsync before the rename puts the new contents on disk before the name points at them.
  ok = ok && WriteAll(fd, Text()) && fsync(fd) == 0;
  // close runs even after an earlier failure, so the descriptor is not left open.
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) {
    // On any failure only the temporary is removed; the target keeps its old contents.
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself lasts only once the folder is on disk.
  const int folder = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

bool IniFile::SectionExists(std::string_view section) const {
  return FindSection(section);
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return Find(section, key).has_value();
}

std::vector<std::string> IniFile::Sections() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const Section& section : sections_) names.push_back(section.name);
  return names;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  const Section* found = FindSection(section);
  if (!found) return keys;
  for (const Entry& entry : found->entries) {
    if (entry.bare) continue;
    bool seen = false;
    // Duplicates are found with case folding, so the first spelling of a key is the one listed.
    for (const std::string& key : keys) seen = seen || SameName(key, entry.key);
    if (!seen) keys.push_back(entry.key);
  }
  return keys;
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  const Section* found = FindSection(section);
  if (!found) return std::nullopt;
  for (const Entry& entry : found->entries) {
    if (!entry.bare && SameName(entry.key, key)) return entry.value;
  }
  return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  std::optional<std::string> value = Find(section, key);
  return value ? std::move(*value) : std::string(default_value);
}

int64_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                             int64_t default_value) const {
  const std::optional<std::string> value = Find(section, key);
  if (!value) return default_value;
  // A present value that does not parse also gives the default.
  return ParseInteger(*value).value_or(default_value);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool default_value) const {
  const std::optional<std::string> value = Find(section, key);
  if (!value) return default_value;
  const std::optional<int64_t> number = ParseInteger(*value);
  return number ? *number != 0 : default_value;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  CheckWritable(section, key, value);
  Section* found = FindSection(section);
  // A new section goes at the end and is written last by Text.
  if (!found) found = &sections_.emplace_back(Section{std::string(section), {}});
  for (Entry& entry : found->entries) {
    if (!entry.bare && SameName(entry.key, key)) {
      // Only the first match changes; later duplicates keep their values but stay hidden from
      // Find.
      entry.value = value;
      return;
    }
  }
  // The key is stored as given, and its blanks are dropped only when the file is parsed again.
  found->entries.push_back(Entry{std::string(key), std::string(value), false});
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  // "1" and "0" read back through ParseInteger in ReadBool.
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
  Section* found = FindSection(section);
  if (!found) return;
  // Every copy goes, or a later duplicate would take the deleted value's place.
  std::erase_if(found->entries,
                [key](const Entry& entry) { return !entry.bare && SameName(entry.key, key); });
}

void IniFile::EraseSection(std::string_view section) {
  // Every section whose name matches with case folding is removed, with all its lines.
  std::erase_if(sections_, [section](const Section& s) { return SameName(s.name, section); });
}

void IniFile::Clear() {
  sections_.clear();
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
  for (Section& section : sections_) {
    if (SameName(section.name, name)) return &section;
  }
  return nullptr;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  for (const Section& section : sections_) {
    if (SameName(section.name, name)) return &section;
  }
  return nullptr;
}

}  // namespace quillon::platform
