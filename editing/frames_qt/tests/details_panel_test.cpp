// The details panel widget: its controls' changes mark it modified (but loading does not), and a
// new record turns it to its first tab and focuses the first control there.
#include "editing/frames_qt/details_panel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "editing/frames_qt/tests/widget_fixture.h"

namespace quillon::testing {
namespace {

constexpr int32_t kName = 1;
constexpr int32_t kActive = 2;

// A panel with two tabs: name and active on the first tab, note on the second. Only name and
// active are passed to WatchChanges.
class GroupPanel : public TQtDetailsPanel {
 public:
  GroupPanel() {
    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    layout->addWidget(tabs);
    auto* general = new QWidget;
    auto* general_layout = new QVBoxLayout(general);
    name = new QLineEdit(general);
    active = new QCheckBox(QStringLiteral("Active"), general);
    general_layout->addWidget(name);
    general_layout->addWidget(active);
    auto* more = new QWidget;
    auto* more_layout = new QVBoxLayout(more);
    note = new QLineEdit(more);
    more_layout->addWidget(note);
    tabs->addTab(general, QStringLiteral("General"));
    tabs->addTab(more, QStringLiteral("More"));
    // The casts give the braced list a single element type; a list mixing QLineEdit* and
    // QCheckBox* could not be deduced.
    for (QWidget* w : {static_cast<QWidget*>(name), static_cast<QWidget*>(active)}) {
      WatchChanges(w);
    }
  }
  QTabWidget* tabs;
  QLineEdit* name;
  QCheckBox* active;
  QLineEdit* note;

 protected:
  // setText and setChecked emit change signals here too, and the first test expects loading not to
  // count as a modification.
  void LoadControls() override {
    name->setText(QString::fromStdString(WorkCopy()->GetStr(kName)));
    active->setChecked(WorkCopy()->GetBool(kActive));
  }
  void StoreControls() override {
    WorkCopy()->SetStr(kName, name->text().toStdString());
    WorkCopy()->SetBool(kActive, active->isChecked());
  }
};

TEST(DetailsPanel, ChangesOfItsControlsMarkItModifiedButLoadingDoesNot) {
  EnsureApplication();
  GroupPanel panel;
  TSepDataContainer record;
  record.SetStr(kName, "staff");
  record.SetBool(kActive, true);
  ASSERT_TRUE(panel.Edit(&record, nullptr));
  EXPECT_EQ(panel.name->text(), QStringLiteral("staff"));
  EXPECT_FALSE(panel.IsModified());
  // A change made after loading does count, unlike the changes LoadControls makes.
  panel.active->setChecked(false);
  EXPECT_TRUE(panel.IsModified());
  bool ended = false;
  // The callback is set after the change, so only the end of edit from Apply is seen. The false
  // value it reads shows that StoreControls ran before OnEndEdit.
  panel.OnEndEdit = [&](TDetailsEditorFrame&, TSepDataContainer*, bool, bool,
                        TSepDataContainer& work) {
    ended = true;
    EXPECT_FALSE(work.GetBool(kActive));
  };
  EXPECT_TRUE(panel.Apply());
  EXPECT_TRUE(ended);
}

TEST(DetailsPanel, ANewRecordStartsOnTheFirstTabWithTheFocusInIt) {
  EnsureApplication();
  GroupPanel panel;
  // The panel must be shown and active for QApplication::focusWidget to follow focus changes.
  ASSERT_TRUE(ShowActive(panel));
  // Selecting the second tab and focusing note sets up a state that New has to undo.
  panel.tabs->setCurrentIndex(1);
  panel.note->setFocus();
  ASSERT_TRUE(panel.New(nullptr));
  EXPECT_EQ(panel.tabs->currentIndex(), 0);
  EXPECT_EQ(QApplication::focusWidget(), panel.name);
}

}  // namespace
}  // namespace quillon::testing
