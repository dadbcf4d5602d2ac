// The tellwin program: a page rendered into a PNG file on the offscreen platform, a node that
// does not exist, and the usage.
#include <QImage>

#include "testsupport/child_process.h"
#include "testsupport/qt/window_fixture.h"

namespace quillon::shell {
namespace {

// Runs the built tellwin program as a child process with its output in a log file, and checks its
// exit codes. It exits 0 with a PNG of the requested page at the requested size on Qt's offscreen
// platform. It exits 1 with a message and no image for a node missing from the tree or for a
// folder that holds no server. It exits 0 with the usage text for --help even when the named
// platform cannot be loaded.
class TellwinProgramTest : public testing::DemoFolderFixture {};

TEST_F(TellwinProgramTest, ScreenshotOfAPage) {
  // The variable is set for this scope and the child inherits the environment, so no display is
  // needed.
  quillon::testing::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
  const std::string log = temp_.Path() + "tellwin.log";
  const std::string png = temp_.Path() + "etrn.png";
  ASSERT_EQ(quillon::testing::RunProgram(
                {QUILLON_TELLWIN, "-exclusive", "--folder", server_folder_, "--page",
                 "Misc > ETRN/ATRN", "--screenshot", png, "--size", "900x640"},
                log),
            0)
      << quillon::testing::ReadFile(log);
  // A null image means the file is missing or cannot be read as an image.
  const QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 900);
  EXPECT_EQ(image.height(), 640);

  const std::string missing = temp_.Path() + "missing.png";
  EXPECT_EQ(quillon::testing::RunProgram({QUILLON_TELLWIN, "-exclusive", "--folder", server_folder_,
                                          "--page", "Misc > Nowhere", "--screenshot", missing},
                                         log),
            1);
  EXPECT_NE(quillon::testing::ReadFile(log).find("the tree has no node 'Misc > Nowhere'"),
            std::string::npos)
      << quillon::testing::ReadFile(log);
  // A failing run writes no file at all.
  EXPECT_FALSE(quillon::testing::Exists(missing));

  // A folder that holds no server: the reason, and no window.
  EXPECT_EQ(quillon::testing::RunProgram({QUILLON_TELLWIN, "-exclusive", "--folder", temp_.Folder(),
                                          "--page", "Misc", "--screenshot", missing},
                                         log),
            1);
  EXPECT_NE(quillon::testing::ReadFile(log).find("is not a server folder"), std::string::npos);
}

TEST_F(TellwinProgramTest, UsageWithoutADisplay) {
  // --help answers before any platform is loaded, so an unknown platform name does not stop it.
  quillon::testing::ScopedEnv no_platform("QT_QPA_PLATFORM", "none-such");
  const std::string log = temp_.Path() + "usage.log";
  EXPECT_EQ(quillon::testing::RunProgram({QUILLON_TELLWIN, "--help"}, log), 0);
  EXPECT_NE(quillon::testing::ReadFile(log).find("--screenshot FILE"), std::string::npos);
}

}  // namespace
}  // namespace quillon::shell
