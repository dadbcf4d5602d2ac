// Each page of this area rendered by the console program into a PNG over a demo folder.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "testsupport/child_process.h"
#include "testsupport/qt/window_fixture.h"
#include "testsupport/temp_folder.h"

namespace quillon::pages {
namespace {

class JobsScreenshotTest : public quillon::testing::DemoFolderFixture {};

TEST_F(JobsScreenshotTest, EveryPageRendersIntoAPng) {
  quillon::testing::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
  struct Case {
    const char* page;
    const char* file;
  } cases[] = {
      {"Misc > Schedules", "schedules.png"},
      {"Misc > ETRN/ATRN", "etrn_atrn.png"},
      {"Misc > Remote POP", "remote_pop.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const std::string png = temp_.Path() + c.file;
    const std::string log = temp_.Path() + "tellwin.log";
    ASSERT_EQ(quillon::testing::RunProgram(
                  {QUILLON_TELLWIN_PROGRAM, "-exclusive", "--folder", server_folder_, "--page",
                   c.page, "--screenshot", png, "--size", "1000x760"},
                  log),
              0)
        << quillon::testing::ReadFile(log);
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 1000);
    // A page with a grid and a details panel, not a line of text.
    EXPECT_GT(std::filesystem::file_size(png), 20000u);
  }
}

}  // namespace
}  // namespace quillon::pages
