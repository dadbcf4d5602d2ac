// The checker list file and the plug-in dialog's model over it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "av_fixture.h"
#include "mailtools/antivirus/virus_centre.h"
#include "platform/ini_file.h"

namespace quillon::testing {
namespace {

class CheckerListTest : public ::testing::Test {
 protected:
  // Creates the folder that file_ points into, so Write can create the list file.
  CheckerListTest() { std::filesystem::create_directories(temp_.Path() + "Plugins/AV"); }
  // Replaces the whole list file and returns its path, so a call can feed ReadCheckerList
  // directly.
  std::string Write(const std::string& text) {
    std::ofstream(file_, std::ios::binary) << text;
    return file_;
  }
  std::string Value(const std::string& key) {
    platform::IniFile ini;
    ini.Load(file_);
    return ini.ReadString("Checkers", key, "<none>");
  }

  TempFolder temp_;
  std::string file_ = temp_.Path() + "Plugins/AV/AVPlugin.ini";
  // Clears both switches for every test, so a value set elsewhere cannot change the sample
  // plug-in's answers.
  ScopedEnv modes_{"QUILLON_SAMPLE_AV_MODES", ""};
  ScopedEnv fault_{"QUILLON_SAMPLE_AV_FAULT", ""};
};

TEST_F(CheckerListTest, RowsOfTheSampleCheckerAndOfAMissingLibrary) {
  // Both the trailing byte 0x1A line and the CRLF line ends must be tolerated by the reader.
  Write(
      "[Checkers]\r\nCount=2\r\nChecker #1=TSampleAVChecker.\r\n"
      "Checker #2=TAVDLLPlugin./opt/av/missing.qav\r\n\x1A\r\n");
  TVirusCentre centre(file_);
  ASSERT_EQ(centre.Count(), 2);
  const TCheckerRow first = centre.Row(0), second = centre.Row(1);
  EXPECT_EQ(first.name, "Sample Virus Checker (testing only)");
  EXPECT_EQ(first.version, "1.0");
  EXPECT_EQ(first.status, "OK");
  // The built-in checker has no library, so it shows "(none)"; a library that failed to load shows
  // an empty path.
  EXPECT_EQ(first.path, "(none)");
  EXPECT_EQ(second.name, "Generic DLL plug-in");
  EXPECT_EQ(second.version, "(unknown)");
  EXPECT_EQ(second.status, "Error");
  EXPECT_EQ(second.path, "");
  ASSERT_EQ(ProcessCheckers().size(), 2u);
  // The process list's key is the class name and parameter in upper case.
  EXPECT_EQ(ProcessCheckers()[1].key, "TAVDLLPLUGIN./OPT/AV/MISSING.QAV");
  ASSERT_TRUE(centre.Accept());
  EXPECT_EQ(Value("Count"), "2");
  EXPECT_EQ(Value("Checker #1"), "TSampleAVChecker.");
  EXPECT_EQ(Value("Checker #2"), "TAVDLLPlugin./opt/av/missing.qav");
  // No data key is written for a checker without configuration data.
  EXPECT_EQ(Value("Checker Data #2"), "<none>");
}

TEST_F(CheckerListTest, EntriesAreReadLeniently) {
  struct Case {
    const char* text;
    std::vector<std::string> classes;
  } cases[] = {
      // Lower case and no full stop: the sample checker with an empty parameter.
      {"[Checkers]\nCount=1\nChecker #1=tsampleavchecker\n", {"TSampleAVChecker"}},
      // Unknown classes and empty entries are skipped; Count limits the entries read.
      {"[Checkers]\nCount=3\nChecker #1=TVirusWall.x\nChecker #2=\nChecker #3=TSampleAVChecker.\n"
       "Checker #4=TSampleAVChecker.\n",
       {"TSampleAVChecker"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> classes;
    // Write returns file_, so each case reads the file it has just written.
    for (const TCheckerPtr& checker : ReadCheckerList(Write(c.text)))
      classes.emplace_back(checker->ClassName());
    EXPECT_EQ(classes, c.classes);
  }
  // A missing file gives an empty list rather than an error.
  EXPECT_TRUE(ReadCheckerList(temp_.Path() + "absent.ini").empty());
}

TEST_F(CheckerListTest, ConfigurationDataTravelsInBase64) {
  const std::string plugin = QUILLON_SAMPLE_AV;
  // "c2FtcGxlLWF2OmxldmVsPTc=" is "sample-av:level=7"; undecodable data is dropped.
  Write("[Other]\nKept=1\n[Checkers]\nCount=2\nChecker #1=TAVDLLPlugin." + plugin +
        "\nChecker Data #1=c2FtcGxlLWF2OmxldmVsPTc=\nChecker #2=TSampleAVChecker.\n"
        "Checker Data #2=%%%\n");
  std::vector<TCheckerPtr> checkers = ReadCheckerList(file_);
  ASSERT_EQ(checkers.size(), 2u);
  // The plug-in is asked for its data again, so the expected text shows that the stored data was
  // handed to it at load.
  checkers[0]->ReadCfgData();  // the plug-in was handed the stored data
  EXPECT_EQ(std::string(checkers[0]->CfgData().begin(), checkers[0]->CfgData().end()),
            "sample-av:level=7");
  EXPECT_TRUE(checkers[1]->CfgData().empty());
  ASSERT_TRUE(WriteCheckerList(file_, checkers));
  EXPECT_EQ(Value("Checker Data #1"), "c2FtcGxlLWF2OmxldmVsPTc=");
  EXPECT_EQ(Value("Checker Data #2"), "<none>");
  platform::IniFile ini;
  ini.Load(file_);
  // Rewriting the list keeps the file's other sections.
  EXPECT_EQ(ini.ReadString("Other", "Kept", ""), "1");
}

TEST_F(CheckerListTest, AddingPlugins) {
  struct Case {
    const char* library;
    const char* fault;
    std::string error;
    const char* data;
  } cases[] = {
      {QUILLON_SAMPLE_AV, "", "", "sample-av:level=1"},
      // Set-up first when the plug-in wants it; its data is read afterwards.
      {QUILLON_SAMPLE_AV, "needs-setup", "", "sample-av:level=2"},
      {QUILLON_SAMPLE_AV, "setup-fails", kCannotInitializePlugin, ""},
      {QUILLON_SAMPLE_AV, "not-ready", kCannotInitializePlugin, ""},
      {"/nonexistent/x.qav", "", kCannotInitializePlugin, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.library) + " " + c.fault);
    ScopedEnv fault("QUILLON_SAMPLE_AV_FAULT", c.fault);
    TVirusCentre centre(file_);
    EXPECT_EQ(centre.Add(c.library), c.error);
    // A failed Add leaves the dialog without a new row.
    EXPECT_EQ(centre.Count(), c.error.empty() ? 1 : 0);
    if (centre.Count() == 1) {
      EXPECT_EQ(std::string(centre.Checker(0).CfgData().begin(), centre.Checker(0).CfgData().end()),
                c.data);
      // Add stores the normalized absolute path, so this holds only if the library macro is
      // already in that form.
      EXPECT_EQ(centre.Row(0).path, c.library);
    }
  }
}

TEST_F(CheckerListTest, OrderDeleteAcceptAndCancel) {
  const std::string plugin = QUILLON_SAMPLE_AV;
  Write("[Checkers]\nCount=3\nChecker #1=TSampleAVChecker.\nChecker #2=TAVDLLPlugin." + plugin +
        "\nChecker #3=TAVDLLPlugin./opt/none.qav\n");
  {
    TVirusCentre centre(file_);
    ASSERT_EQ(centre.Count(), 3);
    // Moves at either end are refused and return the row unchanged.
    EXPECT_FALSE(centre.CanMoveUp(0));
    EXPECT_FALSE(centre.CanMoveDown(2));
    EXPECT_EQ(centre.MoveUp(0), 0);
    EXPECT_EQ(centre.MoveDown(2), 2);
    EXPECT_FALSE(centre.CanConfigure(-1));
    EXPECT_FALSE(centre.CanDelete(-1));
    // After this move, row 0 holds the DLL plug-in, whose name and version the question quotes.
    EXPECT_EQ(centre.MoveDown(0), 1);
    EXPECT_EQ(centre.Row(0).name, "Sample EICAR Checker");
    EXPECT_EQ(centre.DeleteQuestion(0),
              "OK to delete the anti-virus plug-in\r\nSample EICAR Checker, version 2.1?");
    // Deleting the last row selects the new last row.
    EXPECT_EQ(centre.Delete(2), 1);
    EXPECT_EQ(centre.Count(), 2);
    // Not accepted: the file stays.
  }
  // The dialog above was never accepted, so the file still lists three checkers.
  EXPECT_EQ(Value("Count"), "3");
  TVirusCentre centre(file_);
  centre.MoveDown(0);
  centre.Delete(2);
  ASSERT_TRUE(centre.Accept());
  EXPECT_EQ(Value("Count"), "2");
  EXPECT_EQ(Value("Checker #1"), "TAVDLLPlugin." + plugin);
  EXPECT_EQ(Value("Checker #2"), "TSampleAVChecker.");
  // The stale third entry is gone from the rewritten section.
  EXPECT_EQ(Value("Checker #3"), "<none>");
}

}  // namespace
}  // namespace quillon::testing
