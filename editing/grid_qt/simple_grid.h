#pragma once
// TSimpleGrid: the record grid widget of the list pages. It paints the rows of its TDataGrid
// model (only those in view) under a header, and turns mouse and keys into the model's
// operations; everything the grid decides (selection, sort, filter, checks, links, search,
// in-place editing) is the model's.
//
// Input: a click selects (Shift extends from the anchor, Ctrl toggles, Alt filters by the cell,
// a click on a check box toggles it for the selection, a click on a selected row's editable cell
// edits it); a double click on the current row edits the clicked cell, or else runs OnDblClick;
// Ctrl+click on a link cell follows the link on release. Keys: Up, Down, Page Up, Page Down,
// Home and End move (with Shift they extend the selection), Ctrl+A selects every row, Left and
// Right do nothing, Space clicks the current row's first check box, F2 edits the current row's
// first editable cell, Escape drops the last filter condition, printable characters search the
// first column. OnKeyDown sees every key first (the page's Delete and Insert live there).
//
// Deriving: pages do not derive from it; they hold one and use Model(), the hooks below and the
// model's events.

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QIcon>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "editing/grid/data_grid.h"

namespace quillon {

class TSimpleGrid : public QAbstractScrollArea, public TGridView {
  Q_OBJECT

 public:
  // clock: for the incremental search (the system clock when none); sort_order: to share one
  // order among grids.
  explicit TSimpleGrid(QWidget* parent = nullptr, const platform::Clock* clock = nullptr,
                       TSortOrder* sort_order = nullptr);
  ~TSimpleGrid() override;

  TDataGrid& Model() { return model_; }
  const TDataGrid& Model() const { return model_; }
  QHeaderView* Header() const { return header_; }

  // Images that columns name by their image index.
  void SetImageList(std::vector<QIcon> images);
  // Every second row on a light grey.
  bool OddColoring() const { return odd_coloring_; }
  void SetOddColoring(bool value);

  // Handles a key before the grid does; true when it took the key.
  std::function<bool(QKeyEvent& event)> OnKeyDown;
  // A double click that started no in-place edit.
  std::function<void()> OnDblClick;
  // Paints a cell of an owner-drawn column (not while that cell is edited in place).
  std::function<void(TDataItem& item, const TDataColumn& column, QPainter& painter,
                     const QRect& rect)>
      OnOwnerDrawItem;

  // Geometry in viewport coordinates.
  int RowHeight() const;
  int FirstVisibleRow() const;
  int VisibleRowCount() const;
  // -1 outside the rows or columns.
  int RowAt(int y) const;
  int ColumnAt(int x) const;
  QRect CellRect(int row, int column) const;
  // Where the text of a cell starts, from the cell's left (after the margin and any image).
  int TextOffset(const TDataColumn& column) const;

  // Edits the current row's cell of a column, as a click on a selected row would.
  bool EditCell(int row, int column);

  // TGridView
  void RowsChanged() override;
  void Repaint() override;
  void ColumnsChanged() override;
  void ScrollToRow(int row) override;
  void CurrentChanged() override;
  void StopFocusTimer() override;
  void TakeFocus() override;
  std::unique_ptr<TEditorControl> MakeEditorControl(TInplaceEditor& editor) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  class HeaderModel;
  struct Hover {
    int row;
    int column;
    TLinkSpan link;
  };

  void UpdateScrollBars();
  void UpdateHover(const QPoint& pos, Qt::KeyboardModifiers modifiers);
  void PaintCell(QPainter& painter, int row, int column, const QRect& rect);
  void PaintText(QPainter& painter, int row, int column, const QRect& rect);
  TTextMeasure Measure() const;
  int ColumnLeft(int column) const;

  TDataGrid model_;
  QHeaderView* header_;
  HeaderModel* header_model_;
  std::vector<QIcon> images_;
  bool odd_coloring_ = false;
  bool syncing_header_ = false;
  QTimer focus_timer_;
  std::optional<Hover> hover_;
};

}  // namespace quillon
