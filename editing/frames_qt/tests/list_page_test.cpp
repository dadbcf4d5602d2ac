// A list page widget with its details panel, driven by mouse and keyboard: the toolbar's commands
// and their shortcuts, moving through rows with the keys, editing in the panel, adding, applying
// and deleting.
#include "editing/frames_qt/list_page.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSplitter>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <optional>

#include "editing/frames/page_settings.h"
#include "editing/frames_qt/tests/widget_fixture.h"

namespace quillon::testing {
namespace {

constexpr int32_t kName = 1;

class NamePanel : public TQtDetailsPanel {
 public:
  NamePanel() {
    auto* layout = new QVBoxLayout(this);
    name = new QLineEdit(this);
    name->setObjectName(QStringLiteral("edName"));
    layout->addWidget(name);
    WatchChanges(name);
  }
  bool Validate(bool) override { return !name->text().isEmpty(); }
  QLineEdit* name;

 protected:
  void LoadControls() override { name->setText(QString::fromStdString(WorkCopy()->GetStr(kName))); }
  void StoreControls() override { WorkCopy()->SetStr(kName, name->text().toStdString()); }
};

class NamesPage : public TQtListPage {
 public:
  NamesPage() : TQtListPage(std::make_unique<NamePanel>()) {}
  NamePanel& Panel() { return static_cast<NamePanel&>(DetailsPanel()); }

  void SetObject(TRefObject* object) override {
    TQtListPage::SetObject(object);
    Grid().Clear();
    Grid().BeginUpdate();
    for (const auto& [name, unused] : server) {
      TDataItem& item = Grid().Add();
      item.SetStr(kName, name);
      item.SetStr(kLoadedKeyKey, name);
      item.SetStored(true);
      item.SetModified(false);
    }
    Grid().EndUpdate();
    Grid().SetChanged(false);
  }

  std::map<std::string, int> server;
  std::vector<std::string> deleted;

 protected:
  void SetupColumns() override {
    TDataColumn& column = Grid().AddColumn();
    column.key = kName;
    column.SetCaption(u"Name");
    column.SetWidth(200);
  }
  bool SaveItem(TDataItem& item) override {
    if (item.Stored()) server.erase(item.GetStr(kLoadedKeyKey));
    server[item.GetStr(kName)] = 0;
    item.SetStr(kLoadedKeyKey, item.GetStr(kName));
    return true;
  }
  void DeleteItem(TDataItem& item) override {
    deleted.push_back(item.GetStr(kName));
    server.erase(item.GetStr(kLoadedKeyKey));
  }
};

class ListPageTest : public ::testing::Test {
 protected:
  ListPageTest() {
    page_.server = {{"alice", 0}, {"bob", 0}, {"carol", 0}};
    page_.SetHost(&host_);
    page_.resize(480, 360);
    page_.SetObject(nullptr);
    EXPECT_TRUE(ShowActive(page_));
  }
  // Waits for the grid's item-focus timer to hand the current row to the page.
  bool ShowsInPanel(const QString& name) {
    return QTest::qWaitFor([&] { return page_.Panel().name->text() == name; }, 1000);
  }
  void ClickRow(int row) {
    TSimpleGrid* grid = page_.GridWidget();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(row, 0).center());
  }
  QWidget* Focus() { return QApplication::focusWidget(); }

  WithApplication app_;
  CountingHost host_;
  NamesPage page_;
};

TEST_F(ListPageTest, TheToolbarCarriesThePagesCommandsWithTheirShortcuts) {
  struct Case {
    TPageAction action;
    const char* text;
    QKeySequence shortcut;
    bool on_toolbar;
  } cases[] = {
      {TPageAction::Back, "Back", QKeySequence(Qt::ALT | Qt::Key_Left), true},
      {TPageAction::Forward, "Forward", QKeySequence(Qt::ALT | Qt::Key_Right), true},
      {TPageAction::Refresh, "Refresh", QKeySequence(Qt::Key_F5), true},
      {TPageAction::Apply, "Apply", QKeySequence(Qt::CTRL | Qt::Key_S), false},
      {TPageAction::Revert, "Revert", QKeySequence(Qt::CTRL | Qt::Key_R), false},
      {TPageAction::Add, "Add", QKeySequence(Qt::Key_Insert), true},
      {TPageAction::Edit, "Edit", QKeySequence(Qt::Key_F2), true},
      {TPageAction::Delete, "Delete", QKeySequence(QKeySequence::Delete), true},
      {TPageAction::Stop, "Stop", QKeySequence(Qt::Key_Escape), true},
  };
  QToolBar* toolbar = page_.PageActions().Toolbar();
  EXPECT_TRUE(toolbar->isVisible());
  for (const Case& c : cases) {
    QAction* action = page_.PageActions().Action(c.action);
    ASSERT_NE(action, nullptr) << c.text;
    EXPECT_EQ(action->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(action->shortcut(), c.shortcut) << c.text;
    EXPECT_EQ(toolbar->actions().contains(action), c.on_toolbar) << c.text;
  }
  QAction* edit = page_.PageActions().Action(TPageAction::Edit);
  QAction* del = page_.PageActions().Action(TPageAction::Delete);
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_FALSE(del->isEnabled());
  EXPECT_FALSE(page_.DetailsArea()->isVisible());

  ClickRow(1);
  ASSERT_TRUE(ShowsInPanel(QStringLiteral("bob")));
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_TRUE(del->isEnabled());
  EXPECT_TRUE(page_.DetailsArea()->isVisible());

  Press(page_, QKeySequence(Qt::ALT | Qt::Key_Left));
  Press(page_, QKeySequence(Qt::ALT | Qt::Key_Right));
  EXPECT_EQ(host_.backs, 1);
  EXPECT_EQ(host_.forwards, 1);

  // The toolbar's buttons run the same commands.
  auto* button = toolbar->widgetForAction(del);
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(page_.deleted, std::vector<std::string>{"bob"});
}

TEST_F(ListPageTest, TheKeyboardMovesEditsAddsAppliesAndDeletes) {
  page_.GridWidget()->setFocus();
  QTest::keyClick(Focus(), Qt::Key_Down);
  ASSERT_TRUE(ShowsInPanel(QStringLiteral("alice")));
  QTest::keyClick(Focus(), Qt::Key_Down);
  ASSERT_TRUE(ShowsInPanel(QStringLiteral("bob")));

  // F2 takes the focus into the panel; Delete there deletes text, not rows.
  QTest::keyClick(Focus(), Qt::Key_F2);
  ASSERT_EQ(Focus(), page_.Panel().name);
  QTest::keyClick(Focus(), Qt::Key_Home);
  QTest::keyClick(Focus(), Qt::Key_Delete);
  QTest::keyClicks(Focus(), "r");
  EXPECT_EQ(page_.Panel().name->text(), QStringLiteral("rob"));
  EXPECT_TRUE(page_.deleted.empty());

  // Insert in the grid starts a new record with the focus in the panel.
  page_.GridWidget()->setFocus();
  QTest::keyClick(Focus(), Qt::Key_Insert);
  ASSERT_EQ(Focus(), page_.Panel().name);
  EXPECT_TRUE(page_.Panel().IsNew());
  QTest::keyClicks(Focus(), "dave");
  Press(page_, QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(page_.server,
            (std::map<std::string, int>{{"alice", 0}, {"carol", 0}, {"dave", 0}, {"rob", 0}}));
  EXPECT_FALSE(page_.IsModified());

  // Back in the grid: End goes to the last row, Delete removes it.
  page_.GridWidget()->setFocus();
  QTest::keyClick(Focus(), Qt::Key_End);
  ASSERT_TRUE(ShowsInPanel(QStringLiteral("rob")));
  QTest::keyClick(Focus(), Qt::Key_Delete);
  EXPECT_EQ(page_.deleted, std::vector<std::string>{"rob"});
  EXPECT_EQ(page_.Grid().Count(), 3);
}

// The page settings in memory.
class MemorySettings : public IPageSettings {
 public:
  std::optional<int> ReadInteger(std::string_view section, std::string_view key) override {
    const auto found = values.find(std::string(section) + "/" + std::string(key));
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  void WriteInteger(std::string_view section, std::string_view key, int value) override {
    values[std::string(section) + "/" + std::string(key)] = value;
  }
  std::map<std::string, int> values;
};

// The details panel opens at the height the last page of its kind left it at, and the page
// remembers the height it leaves, under the panel's class name.
TEST(ListPageHeightTest, TheDetailsPanelKeepsItsHeightFromPageToPage) {
  WithApplication app;
  MemorySettings settings;
  TScopedPageSettings installed(&settings);
  const std::string key = "NamePanel/LastHeight";
  CountingHost host;
  // Opens a page, shows the first row in the panel, lets `use` work on it and closes it; the
  // panel's height as shown.
  const auto run_page = [&](const std::function<void(NamesPage&, QSplitter&)>& use) {
    NamesPage page;
    page.server = {{"alice", 0}, {"bob", 0}};
    page.SetHost(&host);
    page.resize(480, 400);
    page.SetObject(nullptr);
    EXPECT_TRUE(ShowActive(page));
    TSimpleGrid* grid = page.GridWidget();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(0, 0).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.DetailsArea()->isVisible(); }, 1000));
    auto* splitter = qobject_cast<QSplitter*>(page.DetailsArea()->parentWidget());
    EXPECT_NE(splitter, nullptr);
    const int shown = splitter->sizes().value(1);
    use(page, *splitter);
    return shown;
  };

  // Nothing remembered: the panel's own height and a margin.
  int own = 0;
  run_page(
      [&](NamesPage& page, QSplitter&) { own = page.DetailsPanel().sizeHint().height() + 30; });
  EXPECT_EQ(settings.values[key], own);

  // The administrator drags the splitter; the next page of the kind opens at that height.
  run_page([](NamesPage&, QSplitter& splitter) {
    const int total = splitter.sizes().value(0) + splitter.sizes().value(1);
    splitter.setSizes({total - 150, 150});
  });
  EXPECT_EQ(settings.values[key], 150);
  EXPECT_EQ(run_page([](NamesPage&, QSplitter&) {}), 150);

  // A page whose panel was never shown leaves the remembered height alone.
  settings.values[key] = 170;
  { NamesPage page; }
  EXPECT_EQ(settings.values[key], 170);
  EXPECT_EQ(run_page([](NamesPage&, QSplitter&) {}), 170);
}

}  // namespace
}  // namespace quillon::testing
