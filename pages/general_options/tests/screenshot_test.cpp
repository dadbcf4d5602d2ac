// Each general option page renders through the console program into a PNG of the window.
#include <QImage>

#include <gtest/gtest.h>

#include "testsupport/child_process.h"
#include "testsupport/qt/window_fixture.h"

namespace quillon::pages {
namespace {

class ScreenshotTest : public testing::DemoFolderFixture {};

TEST_F(ScreenshotTest, EveryPageRendersIntoAPicture) {
  testing::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
  for (const char* page : {"Common", "Protocols", "Security", "Networking"}) {
    SCOPED_TRACE(page);
    const std::string png = temp_.Path() + page + ".png";
    const std::string log = temp_.Path() + page + ".log";
    ASSERT_EQ(testing::RunProgram(
                  {QUILLON_TELLWIN, "-exclusive", "--folder", server_folder_, "--page",
                   std::string("Options > ") + page, "--screenshot", png, "--size", "1000x700"},
                  log),
              0)
        << testing::ReadFile(log);
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1000, 700));
    // A page with its controls: the placeholder of a page not made yet comes to some 50 KB.
    EXPECT_GT(testing::ReadFile(png).size(), 60000u);
  }
}

}  // namespace
}  // namespace quillon::pages
