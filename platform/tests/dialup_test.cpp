// The dial-up connections are the PPP peers of a folder: its dialable files, sorted, and nothing
// when there is no such folder.
#include "platform/dialup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/temp_folder.h"

namespace quillon::platform {
namespace {

using testing::TempFolder;
using testing::WriteFile;

TEST(DialUp, PeersAreTheDialableFilesOfTheFolder) {
  TempFolder peers;
  for (const char* name : {"provider", "backup-isp", "gprs~", ".hidden", "provider.dpkg-old",
                           "office.bak", "ISDN 2"}) {
    WriteFile(peers / name, "noauth\n");
  }
  std::filesystem::create_directory(peers / "chatscripts");
  std::filesystem::create_symlink(peers / "provider", peers / "alias");
  std::filesystem::create_symlink(peers / "nowhere", peers / "dangling");
  const std::vector<std::string> expected = {"ISDN 2", "alias", "backup-isp", "provider"};
  EXPECT_EQ(DialUpConnectionNames(peers.Folder()), expected);
}

TEST(DialUp, NoFolderGivesNoConnections) {
  TempFolder scratch;
  EXPECT_TRUE(DialUpConnectionNames(scratch / "missing").empty());
  WriteFile(scratch / "file", "x");
  EXPECT_TRUE(DialUpConnectionNames(scratch / "file").empty());
}

}  // namespace
}  // namespace quillon::platform
