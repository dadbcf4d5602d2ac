/*
 * Reads and writes the console's own INI settings file, with an options section and a main-window
 * section, and gives pages an integer store over an INI path. Every write goes through Update,
 * which reloads the file, sets only its own keys and saves. Because of that, option keys and
 * window keys written at different times do not overwrite each other, and keys written by others
 * are kept. Failures come back as text in `error` rather than as exceptions.
 */
#include "shell/settings.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>

#include "platform/folders.h"
#include "platform/ini_file.h"

namespace quillon::shell {

namespace {

constexpr char kNoConfirmations[] = "NoConfirmations";
constexpr char kInterfaceLanguage[] = "InterfaceLanguage";
constexpr char kStartupMode[] = "StartupMode";
constexpr char kLoginPassword[] = "LoginPassword";
constexpr char kIsMaximized[] = "IsMaximized";
constexpr char kHeight[] = "Height";
constexpr char kWidth[] = "Width";

int ReadInt(const platform::IniFile& ini, const char* section, const char* key, int fallback) {
  const int64_t value = ini.ReadInteger(section, key, fallback);
  // Values outside the int range, such as 3000000000, give the fallback rather than a truncated
  // number.
  return value < INT32_MIN || value > INT32_MAX ? fallback : static_cast<int>(value);
}

// Reads the file as it is now, lets `change` set its keys and writes it back.
bool Update(const std::string& path, const std::function<void(platform::IniFile&)>& change,
            std::string& error) {
  try {
    platform::IniFile ini;
    // The file is loaded first so keys this change does not touch survive the save.
    ini.Load(path);
    change(ini);
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // An empty parent means a bare file name in the current folder, which needs no creating.
    if (!parent.empty() && !platform::ForceFolders(parent.string())) {
      error = "Can't create the folder of " + path;
      return false;
    }
    if (!ini.Save(path)) {
      error = "Can't write " + path;
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    error = "Can't write " + path + ": " + e.what();
    return false;
  }
}

}  // namespace

std::string SettingsFilePath() {
  // The application data folder is joined without a separator, so its text must end in one.
  return platform::AppDataFolder() + "Quillon/" + kSettingsFileName;
}

TConsoleSettings ReadSettings(const std::string& path, std::string& error) {
  TConsoleSettings settings;
  // An empty `error` means success; on a failed load the defaults are returned.
  error.clear();
  platform::IniFile ini;
  try {
    ini.Load(path);
  } catch (const std::exception& e) {
    error = "Can't read " + path + ": " + e.what();
    return settings;
  }
  settings.no_confirmations = ini.ReadBool(kOptionsSection, kNoConfirmations, false);
  settings.interface_language = ReadInt(ini, kOptionsSection, kInterfaceLanguage, 0);
  settings.startup_mode = ini.ReadBool(kOptionsSection, kStartupMode, false);
  // A missing key gives the console's default login password.
  settings.login_password = ini.ReadString(kOptionsSection, kLoginPassword, kDefaultLoginPassword);
  settings.window_maximized = ini.ReadBool(kMainWindowSection, kIsMaximized, false);
  settings.window_height = ReadInt(ini, kMainWindowSection, kHeight, 0);
  settings.window_width = ReadInt(ini, kMainWindowSection, kWidth, 0);
  return settings;
}

bool WriteOptionSettings(const std::string& path, const TConsoleSettings& settings,
                         std::string& error) {
  return Update(
      path,
      [&](platform::IniFile& ini) {
        ini.WriteBool(kOptionsSection, kNoConfirmations, settings.no_confirmations);
        ini.WriteInteger(kOptionsSection, kInterfaceLanguage, settings.interface_language);
        ini.WriteBool(kOptionsSection, kStartupMode, settings.startup_mode);
      },
      error);
}

bool WriteWindowSettings(const std::string& path, const TConsoleSettings& settings,
                         std::string& error) {
  return Update(
      path,
      [&](platform::IniFile& ini) {
        ini.WriteBool(kMainWindowSection, kIsMaximized, settings.window_maximized);
        ini.WriteInteger(kMainWindowSection, kHeight, settings.window_height);
        ini.WriteInteger(kMainWindowSection, kWidth, settings.window_width);
      },
      error);
}

std::optional<int> TIniPageSettings::ReadInteger(std::string_view section, std::string_view key) {
  platform::IniFile ini;
  try {
    // The file is loaded on each call, so the value is the one on disk now.
    ini.Load(path_);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const std::string name(section);
  const std::string entry(key);
  // A missing key gives nothing rather than 0, so callers can tell absent from zero.
  if (!ini.ValueExists(name, entry)) return std::nullopt;
  // A value that is no number reads as the fallback either way.
  const int first = ReadInt(ini, name.c_str(), entry.c_str(), 0);
  const int second = ReadInt(ini, name.c_str(), entry.c_str(), 1);
  // Two fallbacks tell a number from text: "7" reads 7 both times and gives 7, while "abc" reads 0
  // and then 1 and gives nothing; an out-of-range number fails the same way.
  if (first != second) return std::nullopt;
  return first;
}

void TIniPageSettings::WriteInteger(std::string_view section, std::string_view key, int value) {
  std::string error;
  const std::string name(section);
  const std::string entry(key);
  // A failed write is only reported on stderr; the caller is not told.
  if (!Update(
          path_, [&](platform::IniFile& ini) { ini.WriteInteger(name, entry, value); }, error))
    std::fprintf(stderr, "tellwin: %s\n", error.c_str());
}

}  // namespace quillon::shell
