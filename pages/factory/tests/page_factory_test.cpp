// Every node of the configuration tree over a demo folder opens its page in exclusive mode: a
// page an area makes has loaded the stored state and holds no changes, and reverting it keeps
// it so.
#include <QAction>
#include <QWidget>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "pages/factory/page_factory.h"
#include "testsupport/qt/window_fixture.h"

namespace quillon::pages {
namespace {

// The demo folder opened in exclusive mode with its configuration tree.
class PageFactoryTest : public testing::DemoFolderFixture {
 protected:
  void SetUp() override {
    DemoFolderFixture::SetUp();
    std::filesystem::current_path(server_folder_);
    ASSERT_TRUE(OpenServerFolder(drivers));
    tree = std::make_unique<shell::TConfigTree>(shell::ReadDomainNames(drivers));
    context.server_folder = server_folder_;
  }
  void TearDown() override {
    drivers.Disconnect();
    DemoFolderFixture::TearDown();
  }

  TDrivers drivers;
  std::unique_ptr<shell::TConfigTree> tree;
  TPageContext context{drivers, shell::TConnectionMode::kExclusive, ""};
  QWidget window;
};

TEST_F(PageFactoryTest, EveryPageOpensUnmodifiedOnTheDemoFolder) {
  for (const shell::TConfigNode* node : tree->AllNodes()) {
    SCOPED_TRACE(node->Path());
    TMadePage made = MakeNodePage(*node, context, &window);
    if (made.frame == nullptr) continue;
    made.frame->SetObject(made.object.get());
    EXPECT_FALSE(made.frame->IsModified());
    made.frame->Revert();
    EXPECT_FALSE(made.frame->IsModified());
    delete dynamic_cast<QWidget*>(made.frame);
  }
}

// The users page offers its "Folders..." command once the folders window is there to open.
TEST_F(PageFactoryTest, UsersPagesOpenTheFoldersWindow) {
  int users_pages = 0;
  for (const shell::TConfigNode* node : tree->AllNodes()) {
    if (node->Page() != shell::TPageKind::kUsers) continue;
    TMadePage made = MakeNodePage(*node, context, &window);
    ASSERT_NE(made.frame, nullptr);
    auto* page = dynamic_cast<QWidget*>(made.frame);
    bool offered = false;
    for (QAction* action : page->findChildren<QAction*>())
      offered = offered || (action->text() == "&Folders..." && action->isVisible());
    EXPECT_TRUE(offered) << node->Path();
    ++users_pages;
    delete page;
  }
  EXPECT_GT(users_pages, 0);
}

}  // namespace
}  // namespace quillon::pages
