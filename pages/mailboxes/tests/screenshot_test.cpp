// tellwin draws the domains page and a domain's users page into PNG files.
#include <QImage>
#include <filesystem>

#include "testsupport/child_process.h"
#include "testsupport/qt/window_fixture.h"

namespace quillon::pages {
namespace {

class MailboxesScreenshotTest : public quillon::testing::DemoFolderFixture {};

TEST_F(MailboxesScreenshotTest, TellwinDrawsTheDomainsAndUsersPages) {
  quillon::testing::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
  const struct {
    const char* path;
    const char* file;
  } pages[] = {{"Domains", "domains.png"}, {"Domains > example.com", "users.png"}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.path);
    const std::string log = temp_.Path() + "tellwin.log";
    const std::string png = temp_.Path() + page.file;
    ASSERT_EQ(quillon::testing::RunProgram(
                  {QUILLON_TELLWIN, "-exclusive", "--folder", server_folder_, "--page", page.path,
                   "--screenshot", png, "--size", "1000x700"},
                  log),
              0)
        << quillon::testing::ReadFile(log);
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1000, 700));
    // A page with its grid and tabs, not an empty window.
    EXPECT_GT(std::filesystem::file_size(png), 20000u);
  }
}

}  // namespace
}  // namespace quillon::pages
