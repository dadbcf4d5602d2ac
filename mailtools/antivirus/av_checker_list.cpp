/*
 * Reads and writes the checker list kept in the Checkers section of an INI file. In that section,
 * Count gives the number of entries, each "Checker #n" holds "ClassName.Parameter", and an
 * optional "Checker Data #n" holds Base64 configuration data. Reading builds each checker through
 * NewChecker, loads it with its parameter and hands it its data. Writing keeps the file's other
 * sections and numbers the entries again from 1. ReplaceProcessCheckers swaps a new list, keyed by
 * CheckerKey, into a function-local static.
 */
#include "mailtools/antivirus/av_checker_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "foundation/mime_coder.h"
#include "platform/ini_file.h"

namespace quillon {

namespace {

constexpr char kSection[] = "Checkers";

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && Upper(std::string(a)) == Upper(std::string(b));
}

std::string Trimmed(std::string text) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
  text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
  return text;
}

std::string EntryKey(int n) {
  return "Checker #" + std::to_string(n);
}

std::string DataKey(int n) {
  return "Checker Data #" + std::to_string(n);
}

// The file's text without the lines that hold only an end-of-file mark (0x1A).
bool LoadList(const std::string& path, platform::IniFile& ini) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string kept;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::string bare = line;
    if (!bare.empty() && bare.back() == '\r') bare.pop_back();
    // The carriage return is dropped only for this test. Each kept line goes out unchanged plus a
    // newline, even a last line that had none.
    if (bare == "\x1A") continue;
    kept += line + "\n";
  }
  ini.Parse(kept);
  return true;
}

}  // namespace

std::unique_ptr<TAVChecker> NewChecker(std::string_view class_name) {
  // The registered classes, in order.
  if (SameName(class_name, TSampleAVChecker::kClassName))
    return std::make_unique<TSampleAVChecker>();
  if (SameName(class_name, TAVDLLPlugin::kClassName)) return std::make_unique<TAVDLLPlugin>();
  // An unknown name gives null, which ReadCheckerList skips.
  return nullptr;
}

std::vector<TCheckerPtr> ReadCheckerList(const std::string& path) {
  std::vector<TCheckerPtr> checkers;
  platform::IniFile ini;
  if (!LoadList(path, ini)) return checkers;
  const int64_t count = ini.ReadInteger(kSection, "Count", 0);
  // An empty or unknown entry is skipped, so the checkers after it move up and are numbered again
  // on the next write.
  for (int n = 1; n <= count && n > 0; ++n) {
    const std::string entry = Trimmed(ini.ReadString(kSection, EntryKey(n), ""));
    if (entry.empty()) continue;
    // Splits at the first dot, so "TAVDLLPlugin.lib.so" gives the class "TAVDLLPlugin" and the
    // parameter "lib.so". With no dot the parameter is empty, and the class name matches in any
    // letter case.
    const size_t dot = entry.find('.');
    std::unique_ptr<TAVChecker> checker = NewChecker(entry.substr(0, dot));
    if (!checker) continue;
    checker->Load(dot == std::string::npos ? std::string() : entry.substr(dot + 1));
    const std::string data = Trimmed(ini.ReadString(kSection, DataKey(n), ""));
    if (!data.empty()) {
      std::optional<std::vector<uint8_t>> bytes = Base64Coder().Decode(data);
      // Data that fails to decode, or decodes to nothing, is dropped. Otherwise it is kept and
      // then handed to the already loaded checker, and the checker's answer is ignored.
      if (bytes && !bytes->empty()) {
        checker->SetStoredCfgData(*bytes);
        checker->SetCfgData(bytes->data(), static_cast<int32_t>(bytes->size()));
      }
    }
    checkers.push_back(std::move(checker));
  }
  return checkers;
}

bool WriteCheckerList(const std::string& path, const std::vector<TCheckerPtr>& checkers) {
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
  platform::IniFile ini;
  try {
    // A file that cannot be opened is not an error here; the list is then written as a new file.
    LoadList(path, ini);
  } catch (const std::runtime_error&) {
    // A list that cannot be read is not overwritten.
    return false;
  }
  // Only the Checkers section is replaced; the rest of the existing file is saved back.
  ini.EraseSection(kSection);
  ini.WriteInteger(kSection, "Count", static_cast<int64_t>(checkers.size()));
  int n = 0;
  for (const TCheckerPtr& checker : checkers) {
    ++n;
    ini.WriteString(kSection, EntryKey(n),
                    std::string(checker->ClassName()) + "." + checker->Parameter());
    if (!checker->CfgData().empty())
      ini.WriteString(kSection, DataKey(n), Base64Coder().Encode(checker->CfgData()));
  }
  return ini.Save(path);
}

std::string CheckerKey(TAVChecker& checker) {
  // The key is upper-cased, so checkers that differ only in letter case share one key, such as
  // "TAVDLLPLUGIN.LIB.SO".
  return Upper(std::string(checker.ClassName()) + "." + checker.Parameter());
}

std::vector<TCheckerEntry>& ProcessCheckers() {
  static std::vector<TCheckerEntry> checkers;
  return checkers;
}

void ReplaceProcessCheckers(const std::vector<TCheckerPtr>& checkers) {
  std::vector<TCheckerEntry> entries;
  for (const TCheckerPtr& checker : checkers) entries.push_back({CheckerKey(*checker), checker});
  // The new list is built in full before the swap. The old entries are released when entries goes
  // out of scope.
  ProcessCheckers().swap(entries);
}

}  // namespace quillon
