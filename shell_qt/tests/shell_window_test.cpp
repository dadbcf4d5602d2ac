// The window over the configuration tree on a demo folder: the tree view shows every node with
// its caption, and selecting a node opens its page with the node's path as title: a description
// page with its texts, or a page that names the capability and says it is not available yet.
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <deque>
#include <map>

#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "editing/frames/confirmation.h"
#include "shell_qt/about_box.h"
#include "shell_qt/config_tree_model.h"
#include "shell_qt/shell_window.h"
#include "shell_qt/user_export_dialog.h"
#include "testsupport/qt/window_fixture.h"
#include "testsupport/temp_folder.h"

namespace quillon::shell {
namespace {

// Exercises TShellWindow over configuration trees, either read from the demo server folder or
// built from domain names: the view lists every node, and selecting a node opens its page with the
// node's path as title. Switching pages goes through the page's leave check, answered by
// ScriptedAnswers, which TScopedConfirmations installs. SwitchingTest puts a ChangedPage, modified
// until applied or reverted, behind the Groups node through the page factory; this tests the "Save
// changes?" question, history lists, links and domain changes. Other tests cover menu mnemonics,
// the wizard and language items, the About box and the export of users through the save dialog.
class ShellWindowTest : public testing::DemoFolderFixture {};

// The captions of the view's rows, depth-first, indented by two blanks per level.
void Collect(const QAbstractItemModel& model, const QModelIndex& parent, int depth,
             std::vector<std::string>& out) {
  for (int row = 0; row < model.rowCount(parent); ++row) {
    const QModelIndex index = model.index(row, 0, parent);
    // parent() must invert index(), since the tree view walks the rows through both.
    EXPECT_EQ(model.parent(index), parent);
    // Depth 1 gives two blanks; a domain under Domains reads "  example.com".
    out.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') +
                  model.data(index).toString().toStdString());
    Collect(model, index, depth + 1, out);
  }
}

TEST_F(ShellWindowTest, TheTreeShowsEveryNodeOfTheDemoFolder) {
  std::filesystem::current_path(server_folder_);
  TDrivers drivers;
  // Domain names are read once and the connection is closed; the tree and window then work without
  // drivers.
  ASSERT_TRUE(OpenServerFolder(drivers));
  TConfigTree tree(ReadDomainNames(drivers));
  drivers.Disconnect();
  TShellWindow window(tree, {});

  std::vector<std::string> captions;
  Collect(*window.Tree()->model(), {}, 0, captions);
  std::vector<std::string> expected;
  // The expected list comes from the tree itself, in AllNodes order, with the depth counted by
  // walking Parent up to the root; it must match the view's depth-first order.
  for (const TConfigNode* node : tree.AllNodes()) {
    int depth = 0;
    for (const TConfigNode* up = node->Parent(); up != nullptr; up = up->Parent()) ++depth;
    expected.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + node->Caption());
  }
  EXPECT_EQ(captions, expected);
  // The demo folder yields 34 nodes; indexes 3 and 21 pin a domain and a Misc child to their
  // places.
  ASSERT_EQ(captions.size(), 34u);
  EXPECT_EQ(captions[3], "  example.com");
  EXPECT_EQ(captions[21], "  ETRN/ATRN");
  // Parents are expanded.
  EXPECT_TRUE(window.Tree()->isExpanded(window.Model().IndexOf(tree.Find("Access lists"))));
  EXPECT_TRUE(
      window.Tree()->isExpanded(window.Model().IndexOf(tree.Find("Access lists > White Lists"))));
}

TEST_F(ShellWindowTest, SelectingANodeOpensItsPage) {
  // A tree built from one domain name, with no server folder behind it.
  TConfigTree tree({"example.com"});
  TShellWindow window(tree, {});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  struct Case {
    const char* path;
    const char* title;
    const char* text;
  };
  // The title joins the captions with backslashes, while Find takes them joined by " > ". The
  // first three nodes have no page yet; the last two are description pages.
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
    // Here the view's selection signal opened the page, not SelectNode.
    ASSERT_EQ(window.CurrentNode(), tree.Find(c.path));
    EXPECT_EQ(window.windowTitle().toStdString(), c.title);
    EXPECT_EQ(window.TitleLine().toStdString(), c.title);
    ASSERT_NE(window.Page(), nullptr);
    bool found = false;
    // The page may hold several labels; any one matching the text is enough.
    for (QLabel* label : window.Page()->findChildren<QLabel*>())
      found = found || label->text().toStdString() == c.text;
    EXPECT_TRUE(found);
  }
  // SelectNode moves the tree's selection with it.
  window.SelectNode(tree.Find("Options > Logs"));
  EXPECT_EQ(TConfigTreeModel::Node(window.Tree()->currentIndex()), tree.Find("Options > Logs"));
}

TEST_F(ShellWindowTest, TheAccessListsPageOpensTheRulesTester) {
  TConfigTree tree;
  TShellWindow window(tree, {});
  int opened = 0;
  window.SetRulesTester([&opened] { ++opened; });
  // Only the Access lists page itself offers the test; its Black Lists child has neither the
  // button nor the toolbar item.
  for (const char* path : {"Access lists", "Access lists > Black Lists"}) {
    window.SelectNode(tree.Find(path));
    auto* test = window.Page()->findChild<QPushButton*>("btTest");
    if (std::string(path) == "Access lists") {
      ASSERT_NE(test, nullptr);
      EXPECT_TRUE(test->isEnabled());
      test->click();
      // The toolbar item opens it as well.
      auto* item = window.Page()->findChild<QAction*>("tbiTest");
      ASSERT_NE(item, nullptr);
      EXPECT_TRUE(item->isEnabled());
      item->trigger();
    } else {
      EXPECT_EQ(test, nullptr);
      EXPECT_EQ(window.Page()->findChild<QAction*>("tbiTest"), nullptr);
    }
  }
  // Two calls, one from the button and one from the toolbar item on the Access lists page.
  EXPECT_EQ(opened, 2);

  // Without a tester the button is there, disabled.
  TShellWindow bare(tree, {});
  bare.SelectNode(tree.Find("Access lists"));
  auto* test = bare.Page()->findChild<QPushButton*>("btTest");
  ASSERT_NE(test, nullptr);
  EXPECT_FALSE(test->isEnabled());
  EXPECT_FALSE(bare.Page()->findChild<QAction*>("tbiTest")->isEnabled());
}

// A page with changes of its own: modified until applied or reverted.
class ChangedPage : public QWidget, public TMainEditorFrame {
 public:
  // applied counts in a variable owned by the fixture, so tests can see how often Apply ran.
  ChangedPage(QWidget* parent, int& applied) : QWidget(parent), applied_(applied) {}
  bool IsModified() override { return modified_; }
  void SetObject(TRefObject*) override {}
  bool Apply() override {
    ++applied_;
    modified_ = false;
    return true;
  }
  void Revert() override { modified_ = false; }
  // Settled and valid always, so the only thing that can keep the page is the question.
  bool IsSettled() override { return true; }
  bool Validate(bool) override { return true; }

 private:
  int& applied_;
  // Starts modified, so leaving a page the factory has just made always brings the question.
  bool modified_ = true;
};

// Answers the questions from a script and records them.
class ScriptedAnswers : public IConfirmationService {
 public:
  std::deque<TAnswer> answers;
  std::vector<std::string> asked;
  TAnswer Ask(std::string_view text) override {
    asked.emplace_back(text);
    // An empty script answers Cancel, so an unexpected question keeps the page where it is.
    TAnswer answer = answers.empty() ? TAnswer::Cancel : answers.front();
    if (!answers.empty()) answers.pop_front();
    return answer;
  }
  // Confirm answers from its own script, No when it runs out.
  std::deque<bool> confirms;
  std::vector<std::string> confirm_asked;
  bool Confirm(std::string_view text) override {
    confirm_asked.emplace_back(text);
    const bool yes = !confirms.empty() && confirms.front();
    if (!confirms.empty()) confirms.pop_front();
    return yes;
  }
  // Inform only records, and tests read the texts from informed.
  void Inform(std::string_view text) override { informed.emplace_back(text); }
  std::vector<std::string> informed;
};

class SwitchingTest : public ShellWindowTest {
 protected:
  void SetUp() override {
    ShellWindowTest::SetUp();
    // Only Groups gets a ChangedPage; returning nullptr leaves the built-in pages for the other
    // nodes.
    window_.SetPageFactory([this](const TConfigNode& node, QWidget* parent) -> TMainEditorFrame* {
      if (node.Page() != TPageKind::kGroups) return nullptr;
      return new ChangedPage(parent, applied_);
    });
    // When shown, the window opens its first node, which starts the history (see the back list
    // below).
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

  // Members are built in order: the tree before the window over it, and the answers before the
  // scope that installs them.
  TConfigTree tree_{{"example.com", "example.org"}};
  TShellWindow window_{tree_, {}};
  ScriptedAnswers answers_;
  // While the scope lives, confirmation questions go to answers_.
  TScopedConfirmations scope_{&answers_};
  int applied_ = 0;
};

TEST_F(SwitchingTest, APageTakesTheWholeHeightBetweenTitleAndButtons) {
  window_.resize(800, 600);
  window_.SelectNode(Node("Groups"));
  QApplication::processEvents();
  ASSERT_NE(window_.Page(), nullptr);
  // More than two thirds of the 600-pixel height, that is over 400 pixels.
  EXPECT_GT(window_.Page()->height(), window_.height() * 2 / 3);
}

TEST_F(SwitchingTest, AModifiedPageAsksSaveChangesBeforeItIsLeft) {
  struct Case {
    TAnswer answer;
    bool left;
    int applied;
  };
  // Cancel keeps Groups and applies nothing; No leaves without applying; Yes applies once, then
  // leaves.
  const Case cases[] = {
      {TAnswer::Cancel, false, 0},
      {TAnswer::No, true, 0},
      {TAnswer::Yes, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    // Each case starts on a newly made Groups page, which is modified again.
    ASSERT_TRUE(window_.SelectNode(Node("Groups")));
    applied_ = 0;
    answers_.asked.clear();
    answers_.answers = {c.answer};
    // A click in the tree.
    window_.Tree()->setCurrentIndex(window_.Model().IndexOf(Node("Misc")));
    EXPECT_EQ(answers_.asked, std::vector<std::string>{"Save changes?"});
    EXPECT_EQ(window_.CurrentNode(), c.left ? Node("Misc") : Node("Groups"));
    // Even when the switch is refused, the tree's selection goes back to Groups.
    EXPECT_EQ(TreeCurrent(), window_.CurrentNode()) << "the tree follows the page";
    EXPECT_EQ(applied_, c.applied);
    if (!c.left) {
      // After Cancel the window is still on the modified page; No lets it reach Misc, so the next
      // case makes a new Groups page.
      answers_.answers = {TAnswer::No};
      ASSERT_TRUE(window_.SelectNode(Node("Misc")));
    }
  }
  // With "No confirmations" the page is applied without the question.
  ASSERT_TRUE(window_.SelectNode(Node("Groups")));
  // The setting is global, so it is turned off again right after the switch.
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
  // close() returns false because closeEvent ignored the event.
  EXPECT_FALSE(window_.close());
  EXPECT_TRUE(window_.isVisible());
  // E&xit takes the same way.
  QAction* exit = nullptr;
  for (QAction* action : window_.findChildren<QAction*>()) {
    // The item is found by its text, the same text the menu test expects.
    if (action->text() == "E&xit") exit = action;
  }
  ASSERT_NE(exit, nullptr);
  answers_.answers = {TAnswer::Cancel};
  exit->trigger();
  EXPECT_TRUE(window_.isVisible());
  // Two questions: one for close() and one for the first Exit.
  EXPECT_EQ(answers_.asked.size(), 2u);
  answers_.answers = {TAnswer::Yes};
  exit->trigger();
  EXPECT_FALSE(window_.isVisible());
  // Yes applies the page once and lets the window close.
  EXPECT_EQ(applied_, 1);
}

TEST_F(SwitchingTest, BackAndForwardWithTheirLists) {
  // Three switches after the first node make four places in the history.
  for (const char* path : {"Misc", "Options", "Antivirus"})
    ASSERT_TRUE(window_.SelectNode(Node(path)));
  EXPECT_TRUE(window_.BackButton()->isEnabled());
  EXPECT_FALSE(window_.ForwardButton()->isEnabled());
  // The tree opened on its first node when the window was shown.
  EXPECT_EQ(MenuCaptions(window_.BackButton()),
            (std::vector<std::string>{"Options", "Misc", "Antispam"}));

  // The back list runs newest first, so one click goes to Options and leaves Antivirus on the
  // forward list.
  QTest::mouseClick(window_.BackButton(), Qt::LeftButton);
  EXPECT_EQ(window_.CurrentNode(), Node("Options"));
  EXPECT_EQ(TreeCurrent(), Node("Options"));
  EXPECT_TRUE(window_.ForwardButton()->isEnabled());
  EXPECT_EQ(MenuCaptions(window_.ForwardButton()), std::vector<std::string>{"Antivirus"});
  // Navigator().Back() takes the same path as the button.
  window_.Navigator().Back();
  EXPECT_EQ(window_.CurrentNode(), Node("Misc"));
  EXPECT_EQ(MenuCaptions(window_.BackButton()), std::vector<std::string>{"Antispam"});

  // The forward list goes two places at once.
  EXPECT_EQ(MenuCaptions(window_.ForwardButton()),
            (std::vector<std::string>{"Options", "Antivirus"}));
  // Item 1 of the forward list [Options, Antivirus] skips Options and lands on Antivirus.
  window_.ForwardButton()->menu()->actions().at(1)->trigger();
  EXPECT_EQ(window_.CurrentNode(), Node("Antivirus"));
  // A top-level node's title is its caption alone.
  EXPECT_EQ(window_.windowTitle().toStdString(), "Antivirus");

  // A page that may not be left stops the navigation where it is.
  ASSERT_TRUE(window_.SelectNode(Node("Groups")));
  answers_.answers = {TAnswer::Cancel};
  // Back asks the modified Groups page, and Cancel keeps both the page and the tree there.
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
    // Only string anchors carry a user; other anchors leave selected as it was.
    if (const auto* user = dynamic_cast<const TStringAnchor*>(anchor)) selected_ = user->Text();
  }

 private:
  std::string& selected_;
};

TEST_F(SwitchingTest, LinksOpenTheUsersPageOfTheirDomain) {
  std::string selected;
  // This factory replaces the one from SetUp, so Groups gets its built-in page here.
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
  // The domain part matches regardless of case (EXAMPLE.org), and a quoted local part loses its
  // quotes and escape. A domain not in the tree changes nothing, so page and user stay from the
  // previous case.
  const Case cases[] = {
      {u"alice@example.com", "Domains > example.com", "alice"},
      {u"\"b\\\"ob\"@EXAMPLE.org", "Domains > example.org", "b\"ob"},
      {u"carol@nowhere.example", "Domains > example.org", "b\"ob"},
  };
  for (const Case& c : cases) {
    // The dispatcher is the way a page would call GotoLink.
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
  // Visiting example.org and then Misc puts example.org in the back history.
  ASSERT_TRUE(window_.SelectNode(Node("Domains > example.org")));
  ASSERT_TRUE(window_.SelectNode(Node("Misc")));
  // After the rename the new name is at row 1, after example.org.
  window_.Dispatcher().DomainRenamed("example.com", "zz.example");
  const QModelIndex domains = window_.Model().IndexOf(Node("Domains"));
  ASSERT_EQ(window_.Model().rowCount(domains), 2);
  EXPECT_EQ(window_.Model().data(window_.Model().index(1, 0, domains)).toString(), "zz.example");
  EXPECT_EQ(TreeCurrent(), Node("Misc")) << "the selection stays";
  // The Domains node stays expanded after the view is rebuilt.
  EXPECT_TRUE(window_.Tree()->isExpanded(domains));

  // The history's place of a deleted domain is not shown any more.
  window_.Dispatcher().DomainDeleted("example.org");
  EXPECT_EQ(window_.Model().rowCount(domains), 1);
  // With example.org deleted, Back does not leave Misc.
  window_.Navigator().Back();
  EXPECT_EQ(window_.CurrentNode(), Node("Misc"));
}

// The letter after "&", in small letters; 0 without one.
QChar Mnemonic(const QString& text) {
  const qsizetype at = text.indexOf('&');
  // "E&xit" gives 'x'; no '&', or a '&' at the end, gives a null QChar.
  return at < 0 || at + 1 >= text.size() ? QChar() : text[at + 1].toLower();
}

TEST_F(SwitchingTest, EveryMenuAndItemIsReachedByKeyboard) {
  const std::vector<std::pair<QString, std::vector<QString>>> expected = {
      {"&File", {"No &confirmations", "Show &Error Log", "Export &Users...", "E&xit"}},
      {"&Wizards",
       {"&Startup...", "Create &Global Admin...", "Create &Domain...", "Create &User..."}},
      {"&Language", {"&English (English)", "&Russian (Russian)"}},
      {"&Help", {"&About"}},
  };
  std::vector<QChar> menu_keys;
  std::vector<QString> titles;
  // The menu bar's actions are the menus in order, and their titles carry the menu keys.
  for (QAction* menu : window_.menuBar()->actions()) {
    titles.push_back(menu->text());
    menu_keys.push_back(Mnemonic(menu->text()));
  }
  std::vector<QString> expected_titles;
  for (const auto& [title, items] : expected) expected_titles.push_back(title);
  EXPECT_EQ(titles, expected_titles);
  for (const auto& [title, items] : expected) {
    SCOPED_TRACE(title.toStdString());
    QMenu* menu = window_.Menu(title);
    ASSERT_NE(menu, nullptr);
    std::vector<QString> texts;
    std::vector<QChar> keys;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      texts.push_back(action->text());
      keys.push_back(Mnemonic(action->text()));
    }
    EXPECT_EQ(texts, items);
    // Sorting puts equal keys next to each other, so adjacent_find finds any key used twice.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "a key used twice";
    EXPECT_EQ(std::count(keys.begin(), keys.end(), QChar()), 0) << "an item without a key";
  }
  // The menu titles also need keys distinct among themselves.
  std::sort(menu_keys.begin(), menu_keys.end());
  EXPECT_EQ(std::adjacent_find(menu_keys.begin(), menu_keys.end()), menu_keys.end());
  // Exit takes the platform's standard Quit shortcut.
  EXPECT_EQ(window_.MenuAction("&File", "E&xit")->shortcut(), QKeySequence(QKeySequence::Quit));
}

TEST_F(SwitchingTest, WizardItemsSayTheyAreNotAvailableYet) {
  // Each item reports through Inform, which ScriptedAnswers records in order.
  for (const char* item :
       {"&Startup...", "Create &Global Admin...", "Create &Domain...", "Create &User..."})
    window_.MenuAction("&Wizards", item)->trigger();
  EXPECT_EQ(answers_.informed,
            (std::vector<std::string>{
                "Startup Wizard: this wizard is not available yet.",
                "Create New Global Administrator: this wizard is not available yet.",
                "Create New Domain: this wizard is not available yet.",
                "Create New User: this wizard is not available yet."}));
}

TEST_F(SwitchingTest, TheLanguageMenuKeepsTheChoice) {
  std::vector<int> changes;
  // Language 1 is checked at the start, and the callback records each change.
  window_.SetInterfaceLanguage(1, [&changes](int language) { changes.push_back(language); });
  QAction* english = window_.MenuAction("&Language", "&English (English)");
  QAction* russian = window_.MenuAction("&Language", "&Russian (Russian)");
  EXPECT_TRUE(russian->isChecked());
  EXPECT_FALSE(english->isChecked());

  // The checked one again changes nothing.
  russian->trigger();
  EXPECT_TRUE(russian->isChecked());
  EXPECT_TRUE(changes.empty());
  // Picking English calls back with 0 and informs nothing.
  english->trigger();
  EXPECT_TRUE(english->isChecked());
  EXPECT_FALSE(russian->isChecked());
  EXPECT_EQ(window_.InterfaceLanguage(), 0);
  EXPECT_TRUE(answers_.informed.empty());
  // Back to Russian, which calls back with 1.
  russian->trigger();
  EXPECT_EQ(changes, (std::vector<int>{0, 1}));
  // Only English texts exist so far, and the administrator is told so.
  EXPECT_EQ(answers_.informed,
            std::vector<std::string>{TShellWindow::LanguageUnavailableText().toStdString()});
}

TEST_F(SwitchingTest, AboutShowsTheProductAndClosesWithEnter) {
  std::map<std::string, std::string> shown;
  std::string title;
  bool has_icon = false;
  // The About box is the only modal window in the script; its labels are collected by object name.
  testing::ModalScript script({[&](QWidget& modal) {
    title = modal.windowTitle().toStdString();
    for (QLabel* label : modal.findChildren<QLabel*>()) {
      if (!label->objectName().isEmpty())
        shown[label->objectName().toStdString()] = label->text().toStdString();
    }
    auto* icon = modal.findChild<QLabel*>("lIcon");
    has_icon = icon != nullptr && !icon->pixmap().isNull();
    // The key press must close the box, which ends the modal step.
    QTest::keyClick(&modal, Qt::Key_Return);
  }});
  window_.MenuAction("&Help", "&About")->trigger();
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(title, "About");
  EXPECT_EQ(shown["lProductName"], "Quillon Configurator");
  EXPECT_EQ(shown["lApplication"], "Quillon");
  EXPECT_EQ(shown["lVersion"], "3.8");
  EXPECT_EQ(shown["lCompany"], "VORLANT");
  EXPECT_TRUE(has_icon);
}

// The export of a domain's users from the window over the demo folder, whose users have the
// password "password".
class UserExportWindowTest : public ShellWindowTest {
 protected:
  // The window gets the open connection because the export reads the users through it.
  void SetUp() override {
    ShellWindowTest::SetUp();
    std::filesystem::current_path(server_folder_);
    ASSERT_TRUE(OpenServerFolder(drivers_));
    tree_ = std::make_unique<TConfigTree>(ReadDomainNames(drivers_));
    window_ = std::make_unique<TShellWindow>(*tree_, std::function<void()>{});
    window_->SetDrivers(&drivers_);
    window_->show();
    // The window is made active so that the key shortcut later reaches it.
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  void TearDown() override {
    // The window is destroyed before the connection it points to is closed.
    window_.reset();
    drivers_.Disconnect();
    ShellWindowTest::TearDown();
  }

  // Answers the save dialog with a file and the state of the passwords box.
  static testing::ModalScript::Step SaveAs(const std::string& path, bool passwords) {
    // The step captures path and flag by value because it runs after SaveAs has returned.
    return [path, passwords](QWidget& modal) {
      auto* dialog = qobject_cast<QFileDialog*>(&modal);
      ASSERT_NE(dialog, nullptr);
      auto* box = dialog->findChild<QCheckBox*>("cbPasswords");
      ASSERT_NE(box, nullptr);
      // Each export must open the box unchecked, whatever the previous case chose.
      EXPECT_FALSE(box->isChecked()) << "the passwords are asked for anew each time";
      box->setChecked(passwords);
      dialog->selectFile(QString::fromStdString(path));
      // Accepts as OK would, with the file already selected.
      QMetaObject::invokeMethod(dialog, "accept");
    };
  }

  TDrivers drivers_;
  std::unique_ptr<TConfigTree> tree_;
  std::unique_ptr<TShellWindow> window_;
  ScriptedAnswers answers_;
  TScopedConfirmations scope_{&answers_};
};

TEST_F(UserExportWindowTest, PasswordsAreWrittenOnlyWhenAskedForAndConfirmed) {
  const std::string header =
      "Name;Password;FullName;UserType;MailList;Aliases;MListOwner;Referral;CC_In;CC_Out\r\n";
  struct Case {
    const char* name;
    bool passwords;
    std::deque<bool> confirms;
    std::vector<std::string> asked;
    // What the file holds afterwards: nothing, the table without or with passwords.
    enum { kNone, kWithout, kWith } file;
  };
  // Without the passwords box there is no question; with it, Yes writes them in clear and No
  // writes no file at all.
  const Case cases[] = {
      {"not asked for", false, {}, {}, Case::kWithout},
      {"asked for and confirmed", true, {true}, {kPasswordsInClearQuestion}, Case::kWith},
      {"asked for, not confirmed", true, {false}, {kPasswordsInClearQuestion}, Case::kNone},
  };
  ASSERT_TRUE(window_->SelectNode(tree_->Find("Domains > example.com")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes its own file, named by its index: export-0.csv, export-1.csv, export-2.csv.
    const std::string path = temp_.Path() + "export-" + std::to_string(&c - cases) + ".csv";
    answers_.confirms = c.confirms;
    answers_.confirm_asked.clear();
    testing::ModalScript script({SaveAs(path, c.passwords)});
    // The key on the tree.
    // The window is active again once the previous dialog has gone.
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    window_->Tree()->setFocus();
    // Ctrl+Shift+Alt+E on the focused tree runs the export, as the File menu item does.
    QTest::keyClick(window_->Tree(), Qt::Key_E,
                    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(answers_.confirm_asked, c.asked);
    if (c.file == Case::kNone) {
      EXPECT_FALSE(std::filesystem::exists(path));
      continue;
    }
    const std::string text = testing::ReadFile(path);
    ASSERT_EQ(text.substr(0, header.size()), header);
    // Rows start after CRLF with a quoted name; alice is a user of example.com.
    EXPECT_NE(text.find("\r\n\"alice\","), std::string::npos);
    // The demo password appears, quoted, only when passwords were written.
    EXPECT_EQ(text.find("\"password\"") != std::string::npos, c.file == Case::kWith) << text;
  }
}

TEST_F(UserExportWindowTest, AnExistingFileIsReplacedOnlyAfterYes) {
  const std::string path = temp_.Path() + "users.csv";
  // The file holds "kept" until the overwrite question is answered Yes.
  testing::WriteFile(path, "kept");
  ASSERT_TRUE(window_->SelectNode(tree_->Find("Domains > example.com")));
  for (const bool yes : {false, true}) {
    answers_.confirms = {yes};
    answers_.confirm_asked.clear();
    testing::ModalScript script({SaveAs(path, false)});
    window_->ExportUsers();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(answers_.confirm_asked, std::vector<std::string>{kOverwriteQuestion});
    // No leaves the text, and Yes replaces it.
    EXPECT_EQ(testing::ReadFile(path) == "kept", !yes);
  }
  // Only a domain's node has users to export.
  ASSERT_TRUE(window_->SelectNode(tree_->Find("Groups")));
  // On the Groups node the menu item is disabled.
  EXPECT_FALSE(window_->MenuAction("&File", "Export &Users...")->isEnabled());
}

}  // namespace
}  // namespace quillon::shell
