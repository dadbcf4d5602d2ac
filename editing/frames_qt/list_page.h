#pragma once
// A list page with a details panel as a widget: the grid widget (TSimpleGrid) over the page's
// grid model fills the page under its toolbar, and the details panel sits in a scroll area below
// it, shown while a row is selected. The page's model is TDataListDetailsEditorFrame; the
// subclass implements its operations (SetupColumns, SetObject filling the grid, SaveItem,
// DeleteItem, AnchorOf) as for a headless page, and hands its details panel to the constructor.
//
// The details panel's height is remembered in the page settings under the panel's class name
// ("LastHeight"): a page opens its panel at the height it had when the last page of that kind
// was closed, else at the panel's own height and a margin.
//
// Keys: Insert adds, F2 (or a double click) edits the selected row with the focus in the panel,
// Delete deletes the selected rows; these work inside the grid only.
//
// A set read with LoadInSteps (list_frame.h) shows its first rows at once; the page runs the
// further steps from the event loop, one per turn, so the window repaints and takes input
// between them, and shows a progress bar under the grid until the load ends. Stop (Escape, or
// the toolbar) ends it; a page destroyed mid-load ends it too.

#include <QProgressBar>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "editing/frames/list_frame.h"
#include "editing/frames_qt/details_panel.h"
#include "editing/frames_qt/page_actions.h"
#include "editing/grid_qt/simple_grid.h"

namespace quillon {

// The grid widget, made before the page's model so that the model can work on the widget's.
struct TGridWidgetHolder {
  TGridWidgetHolder(QWidget* page, TSortOrder* sort_order)
      : grid_widget(new TSimpleGrid(page, nullptr, sort_order)) {}
  TSimpleGrid* grid_widget;
};

class TQtListPage : public QWidget, private TGridWidgetHolder, public TDataListDetailsEditorFrame {
 public:
  // The page owns the panel. sort_order: shared with other list pages when given.
  explicit TQtListPage(std::unique_ptr<TQtDetailsPanel> details, QWidget* parent = nullptr,
                       TSortOrder* sort_order = nullptr);
  ~TQtListPage() override;

  TSimpleGrid* GridWidget() const { return grid_widget; }
  TQtDetailsPanel& DetailsPanel() const { return *panel_; }
  QScrollArea* DetailsArea() const { return details_area_; }
  TPageActions& PageActions() const { return *actions_; }
  QProgressBar* LoadBar() const { return load_bar_; }

 protected:
  void ActionStateChanged(TPageAction action) override;
  void ScheduleLoadStep() override;
  void LoadProgress() override;
  void ShowDetailsPanel(bool visible) override;
  void FocusGrid() override;
  void FocusDetails() override;

 private:
  TQtDetailsPanel* panel_;
  TPageActions* actions_ = nullptr;
  QSplitter* splitter_ = nullptr;
  // The panel's section in the page settings.
  std::string section_;
  // The panel's height: as remembered, then as the administrator leaves it; 0 for the panel's
  // own height. Written back only once the panel was shown.
  int panel_height_ = 0;
  bool panel_shown_ = false;
  QScrollArea* details_area_ = nullptr;
  QProgressBar* load_bar_ = nullptr;
  QTimer* load_timer_ = nullptr;
};

}  // namespace quillon
