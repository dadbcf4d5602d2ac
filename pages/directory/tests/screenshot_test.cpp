// Both pages rendered by the console program into PNG files on the offscreen platform.
#include <gtest/gtest.h>

#include <QImage>

#include "testsupport/child_process.h"
#include "testsupport/qt/window_fixture.h"

namespace quillon::pages::testing {
namespace {

class DirectoryScreenshotTest : public quillon::testing::DemoFolderFixture {};

TEST_F(DirectoryScreenshotTest, EachPageRendersIntoAPicture) {
  // The platform setting holds for the scope and so for each program run below.
  quillon::testing::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
  struct Case {
    const char* page;
    const char* file;
  } cases[] = {{"Groups", "groups.png"}, {"Misc > Global Admins", "admins.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const std::string log = temp_.Path() + c.file + ".log";
    const std::string png = temp_.Path() + c.file;
    // Each page is chosen by its path in the tree; a nonzero exit fails the case and prints the
    // program's log.
    ASSERT_EQ(
        quillon::testing::RunProgram({QUILLON_TELLWIN, "-exclusive", "--folder", server_folder_,
                                      "--page", c.page, "--screenshot", png, "--size", "900x640"},
                                     log),
        0)
        << quillon::testing::ReadFile(log);
    // The picture must load and have exactly the size asked for.
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(900, 640));
    // The size bound tells a rendered page apart from an almost blank picture.
    EXPECT_GT(std::filesystem::file_size(png), 10000u) << "a page with its grid and panel";
  }
}

}  // namespace
}  // namespace quillon::pages::testing
