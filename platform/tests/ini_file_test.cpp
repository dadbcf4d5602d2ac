/*
 * Tests an in-memory INI store. Parse or Load fill it from text, and look-ups ignore ASCII case in
 * section and key names. A write changes the first key of its name in place or else appends. Text
 * or Save give the store back with CR LF line ends and an empty line after each section. Lines
 * inside a section that hold no key survive a write, while text before the first section does not.
 * A failed Save leaves the old file and no temporary behind. Writes that could not be read back
 * unchanged throw std::invalid_argument.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "platform/error.h"
#include "testsupport/temp_folder.h"

namespace quillon::platform {
namespace {

using quillon::testing::ReadFile;
using quillon::testing::TempFolder;
using quillon::testing::WriteFile;

// Reading what a file holds: one text, then what each look-up finds in it.
struct ParseCase {
  const char* what;
  std::string text;
  const char* section;
  const char* key;
  // std::nullopt means the look-up must find no value.
  std::optional<std::string> value;
};

// A byte order mark is skipped. A section name runs to its last ']', text after it is ignored, and
// a '[' without ']' makes an ordinary key line. The first of duplicate keys wins, and a repeated
// section, in any case, continues the earlier one. ';' and '#' start a comment only at the start
// of a line, never inside a value.
TEST(IniFileTest, ParsesWhatFilesHold) {
  const ParseCase cases[] = {
      {"LF", "[Common]\nLogDir=.\\Logs\n", "Common", "LogDir", ".\\Logs"},
      {"CR LF", "[Common]\r\nLogDir=.\\Logs\r\n", "Common", "LogDir", ".\\Logs"},
      {"no final line end", "[Common]\r\nPort=25", "Common", "Port", "25"},
      {"names ignore ASCII case", "[COMMON]\nlogdir=x\n", "common", "LOGDIR", "x"},
      {"blanks around names and values", "  [ Common ]  \n\t Key \t=\t va lue \t\n", "Common",
       "Key", "va lue"},
      {"value keeps further equals signs", "[S]\nurl=a=b==c\n", "S", "url", "a=b==c"},
      {"empty value", "[S]\nEmpty=\n", "S", "Empty", ""},
      {"value keeps a semicolon", "[S]\nk=a;b # c\n", "S", "k", "a;b # c"},
      {"value bytes untouched", "[S]\nk=\x80\xFF\x01\n", "S", "k", "\x80\xFF\x01"},
      {"first duplicate wins", "[S]\nk=1\nK=2\n", "S", "k", "1"},
      {"repeated section continues the first", "[S]\na=1\n[T]\n[s]\nb=2\n", "S", "b", "2"},
      {"';' comment", "[S]\n;k=1\n", "S", "k", std::nullopt},
      {"'#' comment", "[S]\n  #k=1\n", "S", "k", std::nullopt},
      {"line outside any section", "k=1\n[S]\n", "S", "k", std::nullopt},
      {"line without '='", "[S]\nlonely\n", "S", "lonely", std::nullopt},
      {"line without a key", "[S]\n=v\n", "S", "", std::nullopt},
      {"text after ']'", "[S] tail\nk=1\n", "S", "k", "1"},
      {"']' inside a section name", "[a]b]\nk=1\n", "a]b", "k", "1"},
      {"unclosed '[' is a key line", "[S]\n[k=1\n", "S", "[k", "1"},
      {"byte order mark", "\xEF\xBB\xBF[S]\nk=1\n", "S", "k", "1"},
      {"missing section", "[S]\nk=1\n", "T", "k", std::nullopt},
      {"empty text", "", "S", "k", std::nullopt},
  };
  for (const ParseCase& c : cases) {
    IniFile ini;
    ini.Parse(c.text);
    EXPECT_EQ(ini.Find(c.section, c.key), c.value) << c.what;
  }
}

// Parse discards earlier contents rather than merging.
TEST(IniFileTest, ParseReplacesTheContents) {
  IniFile ini;
  ini.Parse("[Old]\nk=1\n");
  ini.Parse("[New]\nk=2\n");
  EXPECT_EQ(ini.Sections(), std::vector<std::string>{"New"});
}

// Sections keep the order they were first seen, with written ones appended. Keys lists each name
// once in its first spelling and skips lines without '='.
TEST(IniFileTest, KeepsOrderAndListsEachKeyOnce) {
  IniFile ini;
  ini.Parse("[B]\nz=1\na=2\nZ=3\nbare line\n[A]\n");
  ini.WriteString("C", "m", "4");
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(ini.Keys("b"), (std::vector<std::string>{"z", "a"}));
  EXPECT_TRUE(ini.Keys("missing").empty());
  EXPECT_TRUE(ini.SectionExists("a"));
  EXPECT_TRUE(ini.ValueExists("c", "M"));
  EXPECT_FALSE(ini.ValueExists("b", "bare line"));
}

// Writing a key changes the first of its name in place; saving loses no line the file had.
TEST(IniFileTest, TextKeepsEveryKeyLine) {
  // Trace: the leading comment goes, writing K changes the first key and keeps its spelling "k",
  // and the duplicate K=2 and "lonely" stay. Blanks around "x = y " are trimmed, and section U is
  // appended. Parsing that text again gives the same text.
  IniFile ini;
  ini.Parse("; comment\n[S]\nk=1\nlonely\nK=2\n[T]\nx = y \n");
  ini.WriteString("s", "K", "new");
  ini.WriteInteger("U", "n", -5);
  EXPECT_EQ(ini.Text(), "[S]\r\nk=new\r\nlonely\r\nK=2\r\n\r\n[T]\r\nx=y\r\n\r\n[U]\r\nn=-5\r\n");
  IniFile again;
  again.Parse(ini.Text());
  EXPECT_EQ(again.Text(), ini.Text());
}

// DeleteKey removes every key of the name in the section, and missing sections or keys are no
// error.
TEST(IniFileTest, DeleteAndErase) {
  IniFile ini;
  ini.Parse("[S]\nk=1\nK=2\nother=3\n[T]\nk=4\n");
  ini.DeleteKey("s", "k");
  EXPECT_FALSE(ini.ValueExists("S", "k"));  // the duplicate went too
  EXPECT_EQ(ini.ReadString("S", "other"), "3");
  ini.EraseSection("t");
  EXPECT_FALSE(ini.SectionExists("T"));
  ini.DeleteKey("missing", "k");
  ini.EraseSection("missing");
  ini.Clear();
  EXPECT_TRUE(ini.Sections().empty());
}

// Integers are decimal or 0x hex in either case, with an optional sign and surrounding blanks. Hex
// is read as 64 unsigned bits, so sixteen F digits give -1, while a decimal past INT64_MAX gives
// the default. Anything not wholly a number gives the default. ReadBool gives false here only for
// a value reading as zero; every other case gives true, which is also its default.
TEST(IniFileTest, ReadsNumbersAndFlags) {
  struct Case {
    const char* text;
    int64_t integer;  // read with default 42
    bool flag;        // read with default true
  };
  const Case cases[] = {
      {"0", 0, false},
      {"17", 17, true},
      {"-17", -17, true},
      {"+8", 8, true},
      {" 12 ", 12, true},
      {"0x1F", 31, true},
      {"0XfF", 255, true},
      {"0xFFFFFFFF", 4294967295, true},
      {"0xFFFFFFFFFFFFFFFF", -1, true},
      {"-0x10", -16, true},
      {"9223372036854775807", INT64_MAX, true},
      {"-9223372036854775808", INT64_MIN, true},
      {"9223372036854775808", 42, true},
      {"0x10000000000000000", 42, true},
      {"", 42, true},
      {"0x", 42, true},
      {"12abc", 42, true},
      {"1.5", 42, true},
      {"yes", 42, true},
      {"- 1", 42, true},
  };
  for (const Case& c : cases) {
    IniFile ini;
    ini.WriteString("S", "k", c.text);
    EXPECT_EQ(ini.ReadInteger("S", "k", 42), c.integer) << '"' << c.text << '"';
    EXPECT_EQ(ini.ReadBool("S", "k", true), c.flag) << '"' << c.text << '"';
  }
  IniFile ini;
  EXPECT_EQ(ini.ReadInteger("S", "absent", -3), -3);
  EXPECT_FALSE(ini.ReadBool("S", "absent", false));
  EXPECT_EQ(ini.ReadString("S", "absent", "fallback"), "fallback");
  ini.WriteBool("S", "on", true);
  ini.WriteBool("S", "off", false);
  EXPECT_EQ(ini.ReadString("S", "on"), "1");
  EXPECT_EQ(ini.ReadString("S", "off"), "0");
}

// Each write puts a line break or '=' into a key, leaves the key empty after trimming, starts it
// with ';' or '[', or breaks a line in a section or value. Each must throw before the store
// changes.
TEST(IniFileTest, RefusesWhatTheFileCouldNotHold) {
  struct Case {
    const char* what;
    std::string section, key, value;
  };
  const Case cases[] = {
      {"line break in a value", "S", "k", "a\r\n[Injected]\r\nx=1"},
      {"LF in a value", "S", "k", "a\nb"},
      {"line break in a key", "S", "k\nx", "v"},
      {"'=' in a key", "S", "k=x", "v"},
      {"empty key", "S", " ", "v"},
      {"comment key", "S", ";k", "v"},
      {"section-like key", "S", "[k]", "v"},
      {"line break in a section", "S\n[T]", "k", "v"},
  };
  for (const Case& c : cases) {
    IniFile ini;
    try {
      ini.WriteString(c.section, c.key, c.value);
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const std::invalid_argument& error) {
      // The value may be a password: it never shows in the message.
      EXPECT_EQ(std::string(error.what()).find("Injected"), std::string::npos) << c.what;
    }
    EXPECT_TRUE(ini.Sections().empty()) << c.what;
  }
}

class IniFileSaveTest : public ::testing::Test {
 protected:
  // Builds a fresh store each call so that every test compares against the same expected text,
  // including bytes above 0x7F.
  IniFile Sample() {
    IniFile ini;
    ini.WriteString("Common", "LogDir", ".\\Logs\\");
    ini.WriteString("Common", "Name", "\xC0\xE1\xE2");
    return ini;
  }
  // Lists the folder sorted, to show that no temporary file was left behind.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempFolder folder_;
};

TEST_F(IniFileSaveTest, SaveThenLoadGivesTheSameStore) {
  const std::string path = folder_.Path() + "Server.ini";
  ASSERT_TRUE(Sample().Save(path));
  // The file holds exactly what Text gives.
  EXPECT_EQ(ReadFile(path), Sample().Text());
  IniFile loaded;
  ASSERT_TRUE(loaded.Load(path));
  EXPECT_EQ(loaded.Text(), Sample().Text());
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Server.ini"});  // no temporary left
}

TEST_F(IniFileSaveTest, SaveKeepsTheModeOfAnExistingFile) {
  const std::string path = folder_.Path() + "Server.ini";
  WriteFile(path, "[Old]\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(Sample().Save(path));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The replaced file keeps its permission bits, here 0640, instead of taking new ones.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(path), Sample().Text());
}

TEST_F(IniFileSaveTest, SaveWritesThroughASymbolicLink) {
  const std::string target = folder_.Path() + "real.ini";
  const std::string link = folder_.Path() + "link.ini";
  WriteFile(target, "[Old]\r\n");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_TRUE(Sample().Save(link));
  // The link stays a link and its target gets the new contents.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(target), Sample().Text());
}

TEST_F(IniFileSaveTest, FailedSaveLeavesTheFileAlone) {
  EXPECT_FALSE(Sample().Save(folder_.Path() + "missing/Server.ini"));
  EXPECT_FALSE(Sample().Save(folder_.Path()));  // a folder cannot be replaced by a file
  // In a folder without write permission the save must fail and the old contents stay.
  if (geteuid() != 0) {                         // root writes anywhere
    const std::string path = folder_.Path() + "Server.ini";
    WriteFile(path, "[Old]\r\n");
    ASSERT_EQ(chmod(folder_.Path().c_str(), 0500), 0);
    EXPECT_FALSE(Sample().Save(path));
    ASSERT_EQ(chmod(folder_.Path().c_str(), 0700), 0);
    EXPECT_EQ(ReadFile(path), "[Old]\r\n");
  }
  // As root the read-only part is skipped, and the two failed saves leave nothing, so no entry at
  // all is expected.
  EXPECT_EQ(FolderEntries().size(), geteuid() != 0 ? 1u : 0u);
}

TEST_F(IniFileSaveTest, LoadOfAMissingFileEmptiesTheStore) {
  IniFile ini = Sample();
  // A missing file returns false and also empties the store.
  EXPECT_FALSE(ini.Load(folder_.Path() + "missing.ini"));
  EXPECT_TRUE(ini.Sections().empty());
}

TEST_F(IniFileSaveTest, UnreadableFileIsReportedAndTheStoreKept) {
  IniFile ini = Sample();
  // A folder cannot be read as a file, so Load throws PlatformError and leaves the contents as
  // they were.
  EXPECT_THROW(ini.Load(folder_.Path()), PlatformError);
  EXPECT_EQ(ini.Text(), Sample().Text());
}

}  // namespace
}  // namespace quillon::platform
