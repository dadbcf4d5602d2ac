// The program renders each page of the administration tools into a PNG of the size asked for.
#include <QImage>
#include <filesystem>

#include "testsupport/child_process.h"
#include "testsupport/qt/window_fixture.h"

namespace quillon::pages {
namespace {

class AdminScreenshotTest : public testing::DemoFolderFixture {};

TEST_F(AdminScreenshotTest, EachPageRendersIntoAPng) {
  testing::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
  const char* const pages[] = {"Antivirus", "Administration > Search message audit"};
  int n = 0;
  for (const char* page : pages) {
    SCOPED_TRACE(page);
    const std::string png = temp_.Path() + "page" + std::to_string(++n) + ".png";
    const std::string log = png + ".log";
    ASSERT_EQ(testing::RunProgram({QUILLON_TELLWIN, "-exclusive", "--folder", server_folder_,
                                   "--page", page, "--screenshot", png, "--size", "960x640"},
                                  log),
              0)
        << testing::ReadFile(log);
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 960);
    EXPECT_EQ(image.height(), 640);
    // A rendered page, not an empty window.
    EXPECT_GT(std::filesystem::file_size(png), 10000u);
  }
}

}  // namespace
}  // namespace quillon::pages
