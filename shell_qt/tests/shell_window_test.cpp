// The window over the configuration tree on a demo folder: the tree view shows every node with
// its caption, and selecting a node opens its page with the node's path as title: a description
// page with its texts, or a page that names the capability and says it is not available yet.
#include <QLabel>
#include <QTest>
#include <QTreeView>

#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "shell_qt/config_tree_model.h"
#include "shell_qt/shell_window.h"
#include "shell_qt/tests/qt_fixture.h"

namespace quillon::shell {
namespace {

class ShellWindowTest : public QtShellFixture {};

// The captions of the view's rows, depth-first, indented by two blanks per level.
void Collect(const QAbstractItemModel& model, const QModelIndex& parent, int depth,
             std::vector<std::string>& out) {
  for (int row = 0; row < model.rowCount(parent); ++row) {
    const QModelIndex index = model.index(row, 0, parent);
    EXPECT_EQ(model.parent(index), parent);
    out.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') +
                  model.data(index).toString().toStdString());
    Collect(model, index, depth + 1, out);
  }
}

TEST_F(ShellWindowTest, TheTreeShowsEveryNodeOfTheDemoFolder) {
  std::filesystem::current_path(server_folder_);
  TDrivers drivers;
  ASSERT_TRUE(OpenServerFolder(drivers));
  const TConfigTree tree(ReadDomainNames(drivers));
  drivers.Disconnect();
  TShellWindow window(tree, {});

  std::vector<std::string> captions;
  Collect(*window.Tree()->model(), {}, 0, captions);
  std::vector<std::string> expected;
  for (const TConfigNode* node : tree.AllNodes()) {
    int depth = 0;
    for (const TConfigNode* up = node->Parent(); up != nullptr; up = up->Parent()) ++depth;
    expected.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + node->Caption());
  }
  EXPECT_EQ(captions, expected);
  ASSERT_EQ(captions.size(), 34u);
  EXPECT_EQ(captions[3], "  example.com");
  EXPECT_EQ(captions[21], "  ETRN/ATRN");
  // Parents are expanded.
  EXPECT_TRUE(window.Tree()->isExpanded(window.Model().IndexOf(tree.Find("Access lists"))));
  EXPECT_TRUE(
      window.Tree()->isExpanded(window.Model().IndexOf(tree.Find("Access lists > White Lists"))));
}

TEST_F(ShellWindowTest, SelectingANodeOpensItsPage) {
  const TConfigTree tree({"example.com"});
  TShellWindow window(tree, {});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  struct Case {
    const char* path;
    const char* title;
    const char* text;
  };
  const Case cases[] = {
      {"Misc > ETRN/ATRN", "Misc\\ETRN/ATRN", "ETRN/ATRN jobs: this page is not available yet."},
      {"Domains > example.com", "Domains\\example.com",
       "Users of example.com: this page is not available yet."},
      {"Access lists > White Lists > IP", "Access lists\\White Lists\\IP",
       "IP white list: this page is not available yet."},
      {"Access lists > Black Lists", "Access lists\\Black Lists",
       "Black list blocks messages from unwanted IP Addresses, Hosts, Mail addresses\n"
       "(white list is more powerfull than black list)"},
      {"Misc", "Misc", "users which can monitor and fully administer server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Through the view, as a click does.
    window.Tree()->setCurrentIndex(window.Model().IndexOf(tree.Find(c.path)));
    ASSERT_EQ(window.CurrentNode(), tree.Find(c.path));
    EXPECT_EQ(window.windowTitle().toStdString(), c.title);
    EXPECT_EQ(window.TitleLine().toStdString(), c.title);
    ASSERT_NE(window.Page(), nullptr);
    bool found = false;
    for (QLabel* label : window.Page()->findChildren<QLabel*>())
      found = found || label->text().toStdString() == c.text;
    EXPECT_TRUE(found);
  }
  // SelectNode moves the tree's selection with it.
  window.SelectNode(tree.Find("Options > Logs"));
  EXPECT_EQ(TConfigTreeModel::Node(window.Tree()->currentIndex()), tree.Find("Options > Logs"));
}

}  // namespace
}  // namespace quillon::shell
