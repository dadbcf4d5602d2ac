// Tellwin.ini: the defaults, what is read, and writes that change only their own keys.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ini_file.h"
#include "shell/settings.h"
#include "testsupport/temp_folder.h"

namespace quillon::shell {
namespace {

using quillon::testing::ReadFile;
using quillon::testing::TempFolder;
using quillon::testing::WriteFile;

// A missing file is no error: `error` stays empty and each field checked has its default.
TEST(ConsoleSettings, MissingFileGivesTheDefaults) {
  TempFolder temp;
  std::string error;
  // The path names a file in the empty temp folder, which is never created.
  const TConsoleSettings settings = ReadSettings(temp / "Tellwin.ini", error);
  EXPECT_EQ(error, "");
  EXPECT_FALSE(settings.no_confirmations);
  EXPECT_EQ(settings.interface_language, 0);
  EXPECT_FALSE(settings.startup_mode);
  EXPECT_EQ(settings.login_password, "tulip");
  EXPECT_FALSE(settings.window_maximized);
  EXPECT_EQ(settings.window_width, 0);
}

TEST(ConsoleSettings, ReadsTheFileAndWritesOnlyItsOwnKeys) {
  TempFolder temp;
  const std::string path = temp / "Tellwin.ini";
  // Lines end in CR LF, and HandSet and [TUserDetailsFrame] are keys the console does not own,
  // there to show that the writes keep them.
  WriteFile(path,
            "[Options]\r\nNoConfirmations=1\r\nInterfaceLanguage=1\r\nStartupMode=1\r\n"
            "LoginPassword=s3cret-default\r\nHandSet=kept\r\n"
            "[TMainForm]\r\nIsMaximized=1\r\nHeight=600\r\nWidth=0x320\r\n"
            "[TUserDetailsFrame]\r\nSplit=40\r\n");
  std::string error;
  TConsoleSettings settings = ReadSettings(path, error);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(settings.no_confirmations);
  EXPECT_EQ(settings.interface_language, 1);
  EXPECT_TRUE(settings.startup_mode);
  EXPECT_EQ(settings.login_password, "s3cret-default");
  EXPECT_TRUE(settings.window_maximized);
  EXPECT_EQ(settings.window_height, 600);
  // Width is written as hex: 0x320 is 3 × 256 + 2 × 16 = 800, so hex values are read as numbers.
  EXPECT_EQ(settings.window_width, 800);

  settings.startup_mode = false;
  settings.no_confirmations = false;
  settings.window_width = 1024;
  // The in-memory password changes so that the file's unchanged LoginPassword below shows it is
  // not written.
  settings.login_password = "changed in memory";
  // Options and window keys have separate writers; both are called so the checks below cover both
  // sections.
  ASSERT_TRUE(WriteOptionSettings(path, settings, error)) << error;
  ASSERT_TRUE(WriteWindowSettings(path, settings, error)) << error;

  // A separate IniFile reloads the file, so the checks see what is on disk.
  platform::IniFile ini;
  ini.Load(path);
  EXPECT_EQ(ini.ReadString("Options", "StartupMode"), "0");
  EXPECT_EQ(ini.ReadString("Options", "NoConfirmations"), "0");
  EXPECT_EQ(ini.ReadString("Options", "InterfaceLanguage"), "1");
  EXPECT_EQ(ini.ReadString("TMainForm", "Width"), "1024");
  // What the console does not own stays as it was; the password is never written.
  EXPECT_EQ(ini.ReadString("Options", "HandSet"), "kept");
  EXPECT_EQ(ini.ReadString("Options", "LoginPassword"), "s3cret-default");
  EXPECT_EQ(ini.ReadString("TUserDetailsFrame", "Split"), "40");
}

// The pages' keys: a section per kind of panel, read anew each time, written alone.
TEST(ConsoleSettings, PageSettingsReadAndWriteTheirOwnKey) {
  TempFolder temp;
  const std::string path = temp / "Tellwin.ini";
  TIniPageSettings pages(path);
  // No file yet.
  EXPECT_EQ(pages.ReadInteger("TGroupDetails", "LastHeight"), std::nullopt);
  WriteFile(path,
            "[Options]\r\nNoConfirmations=1\r\n"
            "[TGroupDetails]\r\nLastHeight=0xB4\r\nOther=x\r\n"
            "[TRuleDetails]\r\nLastHeight=tall\r\n");
  // 0xB4 is 11 × 16 + 4 = 180.
  EXPECT_EQ(pages.ReadInteger("TGroupDetails", "LastHeight"), 180);
  EXPECT_EQ(pages.ReadInteger("TRuleDetails", "LastHeight"), std::nullopt) << "not a number";
  EXPECT_EQ(pages.ReadInteger("TUserDetails", "LastHeight"), std::nullopt);

  // Writing a key of a section that is not there creates it; the next read finds it because the
  // pages read the file anew each time.
  pages.WriteInteger("TUserDetails", "LastHeight", 212);
  pages.WriteInteger("TGroupDetails", "LastHeight", 96);
  EXPECT_EQ(pages.ReadInteger("TUserDetails", "LastHeight"), 212);
  platform::IniFile ini;
  ini.Load(path);
  // The rewritten key has its new value while its neighbour and the other sections stay.
  EXPECT_EQ(ini.ReadString("TGroupDetails", "LastHeight"), "96");
  EXPECT_EQ(ini.ReadString("TGroupDetails", "Other"), "x");
  EXPECT_EQ(ini.ReadString("Options", "NoConfirmations"), "1");
}

TEST(ConsoleSettings, FailuresAreReported) {
  TempFolder temp;
  // A folder where the file should be can be neither read nor written.
  const std::string path = temp / "Tellwin.ini";
  // A folder at the file's path makes both reading and writing fail.
  ASSERT_TRUE(std::filesystem::create_directory(path));
  std::string error;
  const TConsoleSettings settings = ReadSettings(path, error);
  EXPECT_NE(error.find(path), std::string::npos) << error;
  // The defaults are still returned when reading fails.
  EXPECT_EQ(settings.login_password, "tulip");
  EXPECT_FALSE(WriteOptionSettings(path, settings, error));
  EXPECT_NE(error.find("Can't write " + path), std::string::npos) << error;

  // A file where the folder should be.
  WriteFile(temp / "file", "x");
  // A path whose parent is a regular file cannot be created, so the write fails with some reason.
  EXPECT_FALSE(WriteOptionSettings(temp / "file/Tellwin.ini", settings, error));
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace quillon::shell
