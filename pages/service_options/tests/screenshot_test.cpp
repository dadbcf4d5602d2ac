// Each page of this area rendered by the console program on the demo folder into a PNG file.
#include <QImage>
#include <cstdlib>

#include "testsupport/child_process.h"
#include "testsupport/qt/window_fixture.h"

namespace quillon::pages::service::testing {
namespace {

class ServicePagesScreenshotTest : public quillon::testing::DemoFolderFixture {};

TEST_F(ServicePagesScreenshotTest, EveryPageRendersIntoAPng) {
  quillon::testing::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
  const struct {
    const char* path;
    const char* file;
  } pages[] = {
      {"Options > DNS/Relay", "dns-relay.png"},
      {"Options > Logs", "logs.png"},
      {"Options > Archive&Audit", "archive-audit.png"},
      {"Access lists > Advanced rulesets", "rule-levels.png"},
  };
  // Kept for review when a folder is named.
  const char* keep = std::getenv("QUILLON_SCREENSHOT_DIR");
  for (const auto& page : pages) {
    SCOPED_TRACE(page.path);
    const std::string png = (keep != nullptr ? std::string(keep) + "/" : temp_.Path()) + page.file;
    const std::string log = temp_.Path() + "tellwin.log";
    ASSERT_EQ(quillon::testing::RunProgram(
                  {QUILLON_TELLWIN, "-exclusive", "--folder", server_folder_, "--page", page.path,
                   "--screenshot", png, "--size", "980x720"},
                  log),
              0)
        << quillon::testing::ReadFile(log);
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(980, 720));
    // A page, not a blank window: many colours on the screen.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4) {
      for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 8) << page.file;
  }
}

}  // namespace
}  // namespace quillon::pages::service::testing
