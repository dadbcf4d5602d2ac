/*
 * Tests where the program keeps its files. These are the folder of the running executable, a
 * settings folder chosen from environment variables, and a private run-time folder. It also tests
 * ForceFolders, which makes a folder together with its parents. Every folder path comes back
 * ending in "/". ScopedEnv sets a variable, or clears it when given nullptr, for one block.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/error.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_folder.h"

namespace quillon::platform {
namespace {

using quillon::testing::ScopedEnv;
using quillon::testing::TempFolder;

TEST(FoldersTest, ProgramFolderHoldsTheRunningProgram) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // The canonical /proc/self/exe path names the executable; appending "" to its parent adds the
  // trailing separator.
  EXPECT_EQ(std::filesystem::path(folder),
            std::filesystem::canonical("/proc/self/exe").parent_path() / "");
}

TEST(FoldersTest, AppDataFolderFollowsTheEnvironment) {
  struct Case {
    const char* appdata;
    const char* xdg_config;
    const char* home;
    const char* expected;
  };
  // QUILLON_APPDATA wins when non-empty. Next comes XDG_CONFIG_HOME when it is non-empty and
  // absolute; otherwise HOME plus ".config". A trailing slash in any of them is not doubled.
  const Case cases[] = {
      {"/srv/quillon", "/xdg", "/home/u", "/srv/quillon/"},
      {"/srv/quillon/", nullptr, "/home/u", "/srv/quillon/"},
      {nullptr, "/xdg", "/home/u", "/xdg/"},
      {"", "/xdg/", "/home/u", "/xdg/"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/"},
      {nullptr, "", "/home/u/", "/home/u/.config/"},
      {nullptr, "relative", "/home/u", "/home/u/.config/"},
  };
  for (const Case& c : cases) {
    ScopedEnv appdata("QUILLON_APPDATA", c.appdata);
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg_config);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(AppDataFolder(), c.expected);
  }
}

// Both the nested folder named outright and the one made under XDG_RUNTIME_DIR must end up with
// mode 0700.
TEST(FoldersTest, RuntimeFolderIsMadePrivate) {
  TempFolder temp;
  {
    ScopedEnv runtime("QUILLON_RUNTIME_DIR", (temp.Path() + "a/b").c_str());
    EXPECT_EQ(RuntimeFolder(), temp.Path() + "a/b/");
  }
  {
    ScopedEnv runtime("QUILLON_RUNTIME_DIR", nullptr);
    ScopedEnv xdg("XDG_RUNTIME_DIR", temp.Path().c_str());
    EXPECT_EQ(RuntimeFolder(), temp.Path() + "quillon/");
  }
  for (const char* made : {"a/b", "quillon"}) {
    struct stat st {};
    ASSERT_EQ(stat((temp.Path() + made).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
}

// With neither variable set, the folder is /tmp/quillon- followed by the effective user id. After
// its mode is widened to 0755, the next call must close it again. lstat then shows a real
// directory, not a link, owned by this user.
TEST(FoldersTest, SharedTemporaryRuntimeFolderMustBeOurs) {
  ScopedEnv runtime("QUILLON_RUNTIME_DIR", nullptr);
  ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
  const std::string expected = "/tmp/quillon-" + std::to_string(geteuid()) + "/";
  ASSERT_EQ(RuntimeFolder(), expected);
  // Opened up by someone: closed again.
  ASSERT_EQ(chmod(expected.c_str(), 0755), 0);
  EXPECT_EQ(RuntimeFolder(), expected);
  struct stat st {};
  ASSERT_EQ(lstat(expected.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
}

TEST(FoldersTest, ForceFoldersMakesParents) {
  TempFolder temp;
  // Doubled and trailing slashes are accepted, and a folder that already exists counts as success.
  // A file, a path under a file, and an empty path all fail.
  EXPECT_TRUE(ForceFolders(temp.Path() + "x/y//z/"));
  EXPECT_TRUE(std::filesystem::is_directory(temp.Path() + "x/y/z"));
  EXPECT_TRUE(ForceFolders(temp.Path() + "x/y"));  // already there
  std::ofstream(temp.Path() + "file") << "data";
  EXPECT_FALSE(ForceFolders(temp.Path() + "file"));
  EXPECT_FALSE(ForceFolders(temp.Path() + "file/sub"));
  EXPECT_FALSE(ForceFolders(""));
}

TEST(FoldersTest, ForceFoldersTakesRelativePaths) {
  TempFolder temp;
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(temp.Path());
  // The old working directory is restored before any check, so a failing check cannot leave the
  // process inside the temporary folder.
  const bool made = ForceFolders("rel/sub");
  std::filesystem::current_path(old);
  EXPECT_TRUE(made);
  EXPECT_TRUE(std::filesystem::is_directory(temp.Path() + "rel/sub"));
}

}  // namespace
}  // namespace quillon::platform
