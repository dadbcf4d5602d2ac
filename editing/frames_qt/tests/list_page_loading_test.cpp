// A list page widget reading a long set in steps from the event loop: the first rows at once,
// repaints and a progress bar while the rest comes, Escape stopping the load, and a page
// destroyed mid-load.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

#include "editing/frames_qt/list_page.h"
#include "editing/frames_qt/tests/widget_fixture.h"
#include "model/custom_record.h"
#include "model/global_admin.h"
#include "testsupport/option_store_fixture.h"

namespace quillon::testing {
namespace {

constexpr int32_t kName = 1;
// 600 records at 50 rows per step take 12 steps, which leaves room for repaints between them.
constexpr int kRecords = 600;

class NamePanel : public TQtDetailsPanel {
 public:
  NamePanel() {
    auto* layout = new QVBoxLayout(this);
    name = new QLineEdit(this);
    layout->addWidget(name);
    WatchChanges(name);
  }
  QLineEdit* name;

 protected:
  void LoadControls() override { name->setText(QString::fromStdString(WorkCopy()->GetStr(kName))); }
  void StoreControls() override { WorkCopy()->SetStr(kName, name->text().toStdString()); }
};

class AdminsPage : public TQtListPage {
 public:
  // With 50 rows per step, the tests expect exactly 50 rows right after SetObject returns.
  AdminsPage() : TQtListPage(std::make_unique<NamePanel>()) { Loader().SetStepRows(50); }

  void SetObject(TRefObject* object) override {
    TQtListPage::SetObject(object);
    // The fill callback copies one record into one grid item. The casts rely on the object being a
    // TGlobalAdmins set.
    LoadInSteps(static_cast<TGlobalAdmins*>(object), [](TCustomRecord& record, TDataItem& item) {
      item.SetStr(kName, static_cast<TGlobalAdmin&>(record).Name());
    });
  }

 protected:
  void SetupColumns() override {
    TDataColumn& column = Grid().AddColumn();
    column.key = kName;
    column.SetCaption(u"Name");
    column.SetEditor(std::make_unique<TStringEditor>());
  }
  // These tests only read, so saving and deleting do nothing.
  bool SaveItem(TDataItem&) override { return true; }
  void DeleteItem(TDataItem&) override {}
};

// Counts the paints of a widget and whether the page was still loading at each.
class PaintCounter : public QObject {
 public:
  PaintCounter(QWidget* widget, AdminsPage& page) : page_(page) {
    // The grid's rows are painted on its viewport, so the filter goes there and not on the grid
    // widget.
    widget->installEventFilter(this);
  }
  int while_loading = 0;
  int rows_at_first = -1;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && page_.Loading()) {
      // rows_at_first records the row count at the first paint during loading. The test uses it to
      // show rows were on screen before the load ended.
      if (while_loading++ == 0) rows_at_first = page_.Grid().RowCount();
    }
    // Returning false passes the paint on to the widget unchanged.
    return false;
  }

 private:
  AdminsPage& page_;
};

class ListPageLoadingTest : public OptionStoreTest {
 protected:
  void SetUp() override {
    std::vector<std::string> names;
    // The names run from admin10000 to admin10599.
    for (int i = 0; i < kRecords; ++i) names.push_back("admin" + std::to_string(10000 + i));
    admins_ = AdminsNamed(names);
    ASSERT_TRUE(admins_);
  }
  void TearDown() override {
    // The set is released before the option store fixture tears down, so no admin set is still
    // referenced then.
    admins_.reset();
    OptionStoreTest::TearDown();
  }

  WithApplication app_;
  TRefHolder<TGlobalAdmins> admins_;
};

TEST_F(ListPageLoadingTest, RowsShowAtOnceAndTheWindowRepaintsWhileTheRestArrives) {
  AdminsPage page;
  page.resize(480, 360);
  ASSERT_TRUE(ShowActive(page));
  // The counter is installed before SetObject, so paints that follow the first step are counted.
  PaintCounter paints(page.GridWidget()->viewport(), page);

  page.SetObject(admins_.get());
  // Only the first step has run when SetObject returns; the remaining steps run from the event
  // loop.
  EXPECT_EQ(page.Grid().RowCount(), 50);
  EXPECT_TRUE(page.LoadBar()->isVisible());
  EXPECT_EQ(page.LoadBar()->maximum(), kRecords);
  EXPECT_EQ(page.LoadBar()->value(), 50);
  EXPECT_TRUE(page.PageActions().Action(TPageAction::Stop)->isEnabled());

  // qWaitFor spins the event loop so the remaining steps can run, with a limit of 10 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.Loading(); }, 10000));
  EXPECT_EQ(page.Grid().RowCount(), kRecords);
  EXPECT_FALSE(page.LoadBar()->isVisible());
  EXPECT_FALSE(page.PageActions().Action(TPageAction::Stop)->isEnabled());
  EXPECT_GE(paints.while_loading, 2) << "the grid repaints between steps";
  EXPECT_GT(paints.rows_at_first, 0);
  EXPECT_LT(paints.rows_at_first, kRecords);
  EXPECT_FALSE(page.IsModified());
}

TEST_F(ListPageLoadingTest, EscapeStopsTheLoadAndKeepsTheRowsRead) {
  AdminsPage page;
  page.resize(480, 360);
  ASSERT_TRUE(ShowActive(page));
  page.SetObject(admins_.get());
  page.GridWidget()->setFocus();
  // Stop is enabled while loading, and its Escape shortcut works inside the page, so this stops
  // the load.
  QTest::keyClick(page.GridWidget(), Qt::Key_Escape);

  EXPECT_FALSE(page.Loading());
  EXPECT_FALSE(page.LoadBar()->isVisible());
  // The wait gives any step still queued a chance to run; the row count must stay at 50.
  QTest::qWait(50);
  EXPECT_EQ(page.Grid().RowCount(), 50) << "no step runs after the stop";
  // A count of 1 means only admins_ still refers to the set, so the page let go of it when the
  // load stopped.
  EXPECT_EQ(admins_->RefCount(), 1);
}

TEST_F(ListPageLoadingTest, EscapeInAnInPlaceEditCancelsTheEditNotTheLoad) {
  AdminsPage page;
  page.resize(480, 360);
  ASSERT_TRUE(ShowActive(page));
  page.SetObject(admins_.get());
  const std::string name = page.Grid().RowItem(0).GetStr(kName);
  ASSERT_TRUE(page.GridWidget()->EditCell(0, 0));
  auto* editor = page.GridWidget()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  editor->setText(QStringLiteral("changed"));
  // The editor takes this Escape: the edit ends with the old name kept, and the load goes on.
  QTest::keyClick(editor, Qt::Key_Escape);

  EXPECT_EQ(page.Grid().ActiveEditor(), nullptr);
  EXPECT_EQ(page.Grid().RowItem(0).GetStr(kName), name);
  EXPECT_TRUE(page.Loading());
}

TEST_F(ListPageLoadingTest, APageDestroyedMidLoadRunsNoFurtherStepAndFreesWhatItHeld) {
  auto page = std::make_unique<AdminsPage>();
  page->show();
  page->SetObject(admins_.get());
  // A short wait runs the event loop while the load is still under way.
  QTest::qWait(1);
  ASSERT_TRUE(page->Loading());
  page.reset();
  // The wait would let a leftover step run against the destroyed page. The count of 1 shows the
  // page's reference was released.
  QTest::qWait(20);
  EXPECT_EQ(admins_->RefCount(), 1);
}

}  // namespace
}  // namespace quillon::testing
