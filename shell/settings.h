#pragma once
// The console's own settings, kept in "Tellwin.ini" in the console's folder of the application
// data folder. The file is opened anew for every read and write, and a write changes only its
// own keys, so that the sections of other windows and keys set by hand stay as they are.

#include <optional>
#include <string>

#include "editing/frames/page_settings.h"

namespace quillon::shell {

inline constexpr char kSettingsFileName[] = "Tellwin.ini";
inline constexpr char kOptionsSection[] = "Options";
inline constexpr char kMainWindowSection[] = "TMainForm";
// The password the login dialog offers until the administrator types another.
inline constexpr char kDefaultLoginPassword[] = "tulip";

struct TConsoleSettings {
  // Leave a modified page without asking "Save changes?", applying it.
  bool no_confirmations = false;
  // 0 English, 1 Russian.
  int interface_language = 0;
  // A one-shot request, set from outside (an installer), to run the start-up path.
  bool startup_mode = false;
  // What the login dialog's password field offers. Read only: the console never writes a
  // password into the file.
  std::string login_password = kDefaultLoginPassword;

  // The main window's size as it was last closed; 0 for the built-in size.
  bool window_maximized = false;
  int window_width = 0;
  int window_height = 0;
};

// platform::AppDataFolder() + "Quillon/Tellwin.ini".
std::string SettingsFilePath();

// The settings in the file; the defaults for what is missing, and for everything when the file
// is missing or cannot be read (then `error` says why; it stays empty otherwise).
TConsoleSettings ReadSettings(const std::string& path, std::string& error);

// Writes "NoConfirmations", "InterfaceLanguage" and "StartupMode" of section "Options" (the
// folder is created when missing). False with the reason.
bool WriteOptionSettings(const std::string& path, const TConsoleSettings& settings,
                         std::string& error);

// Writes "IsMaximized", "Height" and "Width" of section "TMainForm". False with the reason.
bool WriteWindowSettings(const std::string& path, const TConsoleSettings& settings,
                         std::string& error);

// The pages' settings in the console's file, one section per kind of panel; the file is read
// anew for every key and a write changes only its own key. A write that fails is reported on
// the standard error stream: the page goes away all the same.
class TIniPageSettings : public IPageSettings {
 public:
  explicit TIniPageSettings(std::string path) : path_(std::move(path)) {}
  std::optional<int> ReadInteger(std::string_view section, std::string_view key) override;
  void WriteInteger(std::string_view section, std::string_view key, int value) override;

 private:
  std::string path_;
};

}  // namespace quillon::shell
