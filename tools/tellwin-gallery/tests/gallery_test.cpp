// The gallery program over a small demo folder: its picture of the window, its help and its exit
// status on failures.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QSet>
#include <fstream>
#include <sstream>
#include <string>

#include "testsupport/child_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_folder.h"

namespace quillon::testing {
namespace {

class GalleryTest : public ::testing::Test {
 protected:
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  int Gallery(std::vector<std::string> args) {
    args.insert(args.begin(), QUILLON_GALLERY);
    return RunProgram(args, log_);
  }

  TempFolder temp_;
  std::string log_ = temp_.Path() + "gallery.log";
  ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
  // Lock files and window sockets of this test only.
  ScopedEnv runtime_{"QUILLON_RUNTIME_DIR", temp_.Path() + "run"};
};

TEST_F(GalleryTest, WritesAPictureOfItsWindowOverADemoFolder) {
  const std::string folder = temp_.Path() + "server";
  ASSERT_EQ(RunProgram({QUILLON_TELLWIN_DEMO, folder, "--domains", "1", "--users", "40"}, log_), 0)
      << Log();
  const std::string png = temp_.Path() + "gallery.png";
  ASSERT_EQ(Gallery({folder, "--screenshot", png}), 0) << Log();

  QImage picture;
  ASSERT_TRUE(picture.load(QString::fromStdString(png), "PNG"));
  EXPECT_GE(picture.width(), 400);
  EXPECT_GE(picture.height(), 300);
  // A window with a grid, text and a meter has many colours; a blank or failed grab has one or
  // two.
  QSet<QRgb> colours;
  for (int y = 0; y < picture.height(); y += 3) {
    for (int x = 0; x < picture.width(); x += 3) colours.insert(picture.pixel(x, y));
  }
  EXPECT_GT(colours.size(), 20);
  // The meter shows -2: two squares in its red.
  bool red = false;
  for (int y = 0; y < picture.height() && !red; ++y) {
    for (int x = 0; x < picture.width() && !red; ++x) red = picture.pixel(x, y) == qRgb(240, 0, 0);
  }
  EXPECT_TRUE(red) << "no square of the meter's negative colour";
}

TEST_F(GalleryTest, HelpAndFailuresHaveTheirExitStatus) {
  EXPECT_EQ(Gallery({"--help"}), 0);
  EXPECT_NE(Log().find("Usage: tellwin-gallery DIR"), std::string::npos);
  EXPECT_EQ(Gallery({}), 2);
  EXPECT_EQ(Gallery({temp_.Path(), "--colour"}), 2);
  EXPECT_EQ(Gallery({temp_.Path() + "missing", "--screenshot", temp_.Path() + "x.png"}), 1);
  // A folder without "Server.ini" is no server folder.
  EXPECT_EQ(Gallery({temp_.Path(), "--screenshot", temp_.Path() + "y.png"}), 1);
  EXPECT_NE(Log().find("can't open the server folder"), std::string::npos);
}

}  // namespace
}  // namespace quillon::testing
