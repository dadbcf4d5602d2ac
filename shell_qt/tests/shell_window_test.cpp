// The window over the configuration tree on a demo folder: the tree view shows every node with
// its caption, and selecting a node opens its page with the node's path as title: a description
// page with its texts, or a page that names the capability and says it is not available yet.
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <deque>

#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "editing/frames/confirmation.h"
#include "shell_qt/config_tree_model.h"
#include "shell_qt/shell_window.h"
#include "testsupport/qt/window_fixture.h"

namespace quillon::shell {
namespace {

class ShellWindowTest : public testing::DemoFolderFixture {};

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
  TConfigTree tree(ReadDomainNames(drivers));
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
  TConfigTree tree({"example.com"});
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

// A page with changes of its own: modified until applied or reverted.
class ChangedPage : public QWidget, public TMainEditorFrame {
 public:
  ChangedPage(QWidget* parent, int& applied) : QWidget(parent), applied_(applied) {}
  bool IsModified() override { return modified_; }
  void SetObject(TRefObject*) override {}
  bool Apply() override {
    ++applied_;
    modified_ = false;
    return true;
  }
  void Revert() override { modified_ = false; }
  bool IsSettled() override { return true; }
  bool Validate(bool) override { return true; }

 private:
  int& applied_;
  bool modified_ = true;
};

// Answers the questions from a script and records them.
class ScriptedAnswers : public IConfirmationService {
 public:
  std::deque<TAnswer> answers;
  std::vector<std::string> asked;
  TAnswer Ask(std::string_view text) override {
    asked.emplace_back(text);
    TAnswer answer = answers.empty() ? TAnswer::Cancel : answers.front();
    if (!answers.empty()) answers.pop_front();
    return answer;
  }
  bool Confirm(std::string_view) override { return false; }
  void Inform(std::string_view) override {}
};

class SwitchingTest : public ShellWindowTest {
 protected:
  void SetUp() override {
    ShellWindowTest::SetUp();
    window_.SetPageFactory([this](const TConfigNode& node, QWidget* parent) -> TMainEditorFrame* {
      if (node.Page() != TPageKind::kGroups) return nullptr;
      return new ChangedPage(parent, applied_);
    });
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  const TConfigNode* Node(const char* path) { return tree_.Find(path); }
  const TConfigNode* TreeCurrent() {
    return TConfigTreeModel::Node(window_.Tree()->currentIndex());
  }
  std::vector<std::string> MenuCaptions(QToolButton* button) {
    std::vector<std::string> captions;
    for (QAction* action : button->menu()->actions())
      captions.push_back(action->text().toStdString());
    return captions;
  }

  TConfigTree tree_{{"example.com", "example.org"}};
  TShellWindow window_{tree_, {}};
  ScriptedAnswers answers_;
  TScopedConfirmations scope_{&answers_};
  int applied_ = 0;
};

TEST_F(SwitchingTest, AModifiedPageAsksSaveChangesBeforeItIsLeft) {
  struct Case {
    TAnswer answer;
    bool left;
    int applied;
  };
  const Case cases[] = {
      {TAnswer::Cancel, false, 0},
      {TAnswer::No, true, 0},
      {TAnswer::Yes, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    ASSERT_TRUE(window_.SelectNode(Node("Groups")));
    applied_ = 0;
    answers_.asked.clear();
    answers_.answers = {c.answer};
    // A click in the tree.
    window_.Tree()->setCurrentIndex(window_.Model().IndexOf(Node("Misc")));
    EXPECT_EQ(answers_.asked, std::vector<std::string>{"Save changes?"});
    EXPECT_EQ(window_.CurrentNode(), c.left ? Node("Misc") : Node("Groups"));
    EXPECT_EQ(TreeCurrent(), window_.CurrentNode()) << "the tree follows the page";
    EXPECT_EQ(applied_, c.applied);
    if (!c.left) {
      answers_.answers = {TAnswer::No};
      ASSERT_TRUE(window_.SelectNode(Node("Misc")));
    }
  }
  // With "No confirmations" the page is applied without the question.
  ASSERT_TRUE(window_.SelectNode(Node("Groups")));
  SetNoConfirmations(true);
  answers_.asked.clear();
  applied_ = 0;
  EXPECT_TRUE(window_.SelectNode(Node("Misc")));
  SetNoConfirmations(false);
  EXPECT_TRUE(answers_.asked.empty());
  EXPECT_EQ(applied_, 1);
}

TEST_F(SwitchingTest, ClosingAsksAsLeavingDoes) {
  ASSERT_TRUE(window_.SelectNode(Node("Groups")));
  answers_.answers = {TAnswer::Cancel};
  EXPECT_FALSE(window_.close());
  EXPECT_TRUE(window_.isVisible());
  // E&xit takes the same way.
  QAction* exit = nullptr;
  for (QAction* action : window_.findChildren<QAction*>()) {
    if (action->text() == "E&xit") exit = action;
  }
  ASSERT_NE(exit, nullptr);
  answers_.answers = {TAnswer::Cancel};
  exit->trigger();
  EXPECT_TRUE(window_.isVisible());
  EXPECT_EQ(answers_.asked.size(), 2u);
  answers_.answers = {TAnswer::Yes};
  exit->trigger();
  EXPECT_FALSE(window_.isVisible());
  EXPECT_EQ(applied_, 1);
}

TEST_F(SwitchingTest, BackAndForwardWithTheirLists) {
  for (const char* path : {"Misc", "Options", "Antivirus"})
    ASSERT_TRUE(window_.SelectNode(Node(path)));
  EXPECT_TRUE(window_.BackButton()->isEnabled());
  EXPECT_FALSE(window_.ForwardButton()->isEnabled());
  // The tree opened on its first node when the window was shown.
  EXPECT_EQ(MenuCaptions(window_.BackButton()),
            (std::vector<std::string>{"Options", "Misc", "Antispam"}));

  QTest::mouseClick(window_.BackButton(), Qt::LeftButton);
  EXPECT_EQ(window_.CurrentNode(), Node("Options"));
  EXPECT_EQ(TreeCurrent(), Node("Options"));
  EXPECT_TRUE(window_.ForwardButton()->isEnabled());
  EXPECT_EQ(MenuCaptions(window_.ForwardButton()), std::vector<std::string>{"Antivirus"});
  window_.Navigator().Back();
  EXPECT_EQ(window_.CurrentNode(), Node("Misc"));
  EXPECT_EQ(MenuCaptions(window_.BackButton()), std::vector<std::string>{"Antispam"});

  // The forward list goes two places at once.
  EXPECT_EQ(MenuCaptions(window_.ForwardButton()),
            (std::vector<std::string>{"Options", "Antivirus"}));
  window_.ForwardButton()->menu()->actions().at(1)->trigger();
  EXPECT_EQ(window_.CurrentNode(), Node("Antivirus"));
  EXPECT_EQ(window_.windowTitle().toStdString(), "Antivirus");

  // A page that may not be left stops the navigation where it is.
  ASSERT_TRUE(window_.SelectNode(Node("Groups")));
  answers_.answers = {TAnswer::Cancel};
  window_.Navigator().Back();
  EXPECT_EQ(window_.CurrentNode(), Node("Groups"));
  EXPECT_EQ(TreeCurrent(), Node("Groups"));
  answers_.answers = {TAnswer::No};
}

// A users page that records where a link put it.
class UsersPage : public QWidget, public TDescriptionEditorFrame {
 public:
  UsersPage(QWidget* parent, std::string& selected) : QWidget(parent), selected_(selected) {}
  void GotoAnchor(const TAnchor* anchor) override {
    if (const auto* user = dynamic_cast<const TStringAnchor*>(anchor)) selected_ = user->Text();
  }

 private:
  std::string& selected_;
};

TEST_F(SwitchingTest, LinksOpenTheUsersPageOfTheirDomain) {
  std::string selected;
  window_.SetPageFactory([&](const TConfigNode& node, QWidget* parent) -> TMainEditorFrame* {
    if (node.Page() != TPageKind::kUsers) return nullptr;
    return new UsersPage(parent, selected);
  });
  ASSERT_TRUE(window_.SelectNode(Node("Misc")));
  struct Case {
    std::u16string link;
    const char* node;
    const char* user;
  };
  const Case cases[] = {
      {u"alice@example.com", "Domains > example.com", "alice"},
      {u"\"b\\\"ob\"@EXAMPLE.org", "Domains > example.org", "b\"ob"},
      {u"carol@nowhere.example", "Domains > example.org", "b\"ob"},
  };
  for (const Case& c : cases) {
    window_.Dispatcher().GotoLink(c.link);
    EXPECT_EQ(window_.CurrentNode(), Node(c.node));
    EXPECT_EQ(TreeCurrent(), Node(c.node));
    EXPECT_EQ(selected, c.user);
  }
  // A link jump is a place to come back to.
  window_.Navigator().Back();
  EXPECT_EQ(window_.CurrentNode(), Node("Domains > example.com"));
}

TEST_F(SwitchingTest, DomainChangesReachTheTreeAndTheHistory) {
  ASSERT_TRUE(window_.SelectNode(Node("Domains > example.org")));
  ASSERT_TRUE(window_.SelectNode(Node("Misc")));
  window_.Dispatcher().DomainRenamed("example.com", "zz.example");
  const QModelIndex domains = window_.Model().IndexOf(Node("Domains"));
  ASSERT_EQ(window_.Model().rowCount(domains), 2);
  EXPECT_EQ(window_.Model().data(window_.Model().index(1, 0, domains)).toString(), "zz.example");
  EXPECT_EQ(TreeCurrent(), Node("Misc")) << "the selection stays";
  EXPECT_TRUE(window_.Tree()->isExpanded(domains));

  // The history's place of a deleted domain is not shown any more.
  window_.Dispatcher().DomainDeleted("example.org");
  EXPECT_EQ(window_.Model().rowCount(domains), 1);
  window_.Navigator().Back();
  EXPECT_EQ(window_.CurrentNode(), Node("Misc"));
}

}  // namespace
}  // namespace quillon::shell
