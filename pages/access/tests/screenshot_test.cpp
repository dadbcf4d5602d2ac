// tellwin renders each access page, and the rules tester with a result, into a PNG file.
#include <QImage>
#include <filesystem>

#include "testsupport/child_process.h"
#include "testsupport/qt/window_fixture.h"

namespace quillon::pages {
namespace {

// The pages are drawn by a child program, so this fixture needs only the demo folder.
class AccessScreenshotTest : public testing::DemoFolderFixture {};

TEST_F(AccessScreenshotTest, EveryPageAndTheTesterRenderIntoAPng) {
  // The offscreen platform in the child's environment lets it render without a display.
  quillon::testing::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
  struct Case {
    const char* name;
    std::vector<std::string> options;
  } cases[] = {
      {"address-black", {"--page", "Access lists > Black Lists > Address"}},
      {"host-black", {"--page", "Access lists > Black Lists > Host"}},
      {"ip-black", {"--page", "Access lists > Black Lists > IP"}},
      {"address-white", {"--page", "Access lists > White Lists > Address"}},
      {"host-white", {"--page", "Access lists > White Lists > Host"}},
      {"ip-white", {"--page", "Access lists > White Lists > IP"}},
      {"address-rules", {"--page", "Access lists > Advanced rulesets > Address rules"}},
      {"ip-host-rules", {"--page", "Access lists > Advanced rulesets > IP/Host rules"}},
      {"tester",
       {"--page", "Access lists", "--test-rules", "127.0.0.1,relay.spam.example,x@spam.example,"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = temp_.Path() + c.name + ".log";
    const std::string png = temp_.Path() + c.name + ".png";
    // Every case opens the demo folder in exclusive mode; the tester case adds a comma-separated
    // test line whose last field is empty.
    std::vector<std::string> args = {QUILLON_TELLWIN, "-exclusive", "--folder", server_folder_};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--screenshot", png, "--size", "900x640"});
    // A nonzero exit fails the case and prints the child's log.
    ASSERT_EQ(quillon::testing::RunProgram(args, log), 0) << quillon::testing::ReadFile(log);
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    // The size and width limits catch an image that was written but is nearly empty.
    EXPECT_GT(std::filesystem::file_size(png), 10000u);
    EXPECT_GT(image.width(), 300);
  }
}

}  // namespace
}  // namespace quillon::pages
