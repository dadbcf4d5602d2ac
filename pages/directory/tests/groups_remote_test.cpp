// The groups page over 20,000 groups in remote computer mode, against the stand-in server
// answering every request 5 ms late: the first rows show before the load ends, and the grid
// repaints while the rest arrives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>

#include "control/remote_connect.h"
#include "drivers/server_options.h"
#include "model/group.h"
#include "model/registry_sets.h"
#include "pages/directory/groups_page.h"
#include "standins/server/server_process.h"
#include "testsupport/qt/window_fixture.h"

namespace quillon::pages::testing {
namespace {

// With the three demo groups the server holds 20,003 groups, the count the loader expects.
constexpr int kAddedGroups = 20000;
constexpr int kDemoGroups = 3;

// Counts the grid's paints while the page is loading, and the rows at the first of them.
class LoadPaints : public QObject {
 public:
  LoadPaints(QWidget* viewport, TGroupsPage& page) : page_(page) {
    viewport->installEventFilter(this);
  }
  int paints = 0;
  int rows_at_first = -1;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Only paints while the page is loading count; the post-increment makes the first of them the
    // one that records the row count.
    if (event->type() == QEvent::Paint && page_.Loading() && paints++ == 0)
      rows_at_first = page_.Grid().RowCount();
    // Returning false lets every paint reach the viewport.
    return false;
  }

 private:
  TGroupsPage& page_;
};

class GroupsRemoteTest : public quillon::testing::DemoFolderFixture {
 protected:
  // The groups are inserted through a local connection to the folder, which is closed again before
  // the test starts the server process on that folder.
  void SetUp() override {
    DemoFolderFixture::SetUp();
    std::filesystem::current_path(server_folder_);
    TDrivers drivers;
    ASSERT_TRUE(OpenServerFolder(drivers));
    {
      TRefHolder<TGroups> groups(OpenGroups(drivers));
      ASSERT_TRUE(groups);
      TWriteOperation write(*groups);
      for (int i = 0; i < kAddedGroups; ++i) {
        const std::vector<uint8_t> block =
            TBlockBuilder().Str(TGroup::kName, "group " + std::to_string(i)).Build();
        TRefHolder<TGroup> stored(groups->Insert(block.data()));
        ASSERT_TRUE(stored) << i;
      }
    }
    drivers.Disconnect();
    std::filesystem::current_path(temp_.Path());
  }

  TrustSettings Trust() {
    TrustSettings settings;
    // Servers accepted during the test are recorded in a file under the test's temporary folder.
    settings.known_servers_file = temp_.Path() + "known_servers";
    return settings;
  }
};

TEST_F(GroupsRemoteTest, RowsShowBeforeTheLoadEndsAndTheGridRepaintsWhileItGoesOn) {
  server::TServerProcess server(QUILLON_SERVER_PROGRAM, server_folder_,
                                {"--fault", "delay=5", "--quiet"});
  ASSERT_TRUE(server.WaitReady()) << server.Output();
  TRemoteDrivers drivers(Trust(), TServerTrust::AcceptNewServers());
  ASSERT_TRUE(drivers.ConnectRemote(false, "127.0.0.1", "admin", "admin", server.Port()));
  {
    TRefHolder<TGroups> groups(OpenGroups(drivers));
    ASSERT_TRUE(groups);
    TGroupsPage page;
    page.resize(640, 480);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    LoadPaints paints(page.GridWidget()->viewport(), page);

    page.SetObject(groups.get());
    // SetObject returns with the load still going, but with the first rows already in the grid and
    // the first row taken up.
    EXPECT_TRUE(page.Loading());
    EXPECT_GT(page.Grid().RowCount(), 0) << "the first rows are there at once";
    EXPECT_EQ(page.Grid().ItemIndex(), 0);
    EXPECT_EQ(page.Loader().Expected(), kAddedGroups + kDemoGroups);

    // The wait allows up to 120,000 ms for the remaining rows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.Loading(); }, 120000));
    EXPECT_EQ(page.Grid().RowCount(), kAddedGroups + kDemoGroups);
    // At least three paints while loading, the first with some rows but fewer than the added
    // groups, show rows appearing in steps rather than all at the end.
    EXPECT_GE(paints.paints, 3) << "the grid repaints while the rows arrive";
    EXPECT_GT(paints.rows_at_first, 0);
    EXPECT_LT(paints.rows_at_first, kAddedGroups);
    EXPECT_FALSE(page.IsModified());
  }
  drivers.Disconnect();
}

}  // namespace
}  // namespace quillon::pages::testing
