/*
 * Draws a TDataGrid (model_) in a scroll area and turns mouse and keyboard input into calls on it.
 * The vertical scroll bar counts rows and the horizontal one counts pixels, so geometry is built
 * from RowHeight and the column widths. A QHeaderView over HeaderModel shows the captions and
 * keeps column widths in sync both ways. syncing_header_ stops each side from feeding back into
 * the other. After SetView(this), the model reaches the widget through RowsChanged,
 * ColumnsChanged, CurrentChanged, ScrollToRow, TakeFocus and MakeEditorControl. Editor controls
 * are children of the viewport placed at CellRect. Scrolling therefore finishes any running edit,
 * and EditCell scrolls before it measures.
 */
#include "editing/grid_qt/simple_grid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <algorithm>

#include "editing/grid_qt/editor_controls.h"

namespace quillon {

namespace {

// The light grey of every second row.
const QColor kOddRowColor(0xF0, 0xF0, 0xF0);
// Text starts 2 pixels into a cell and stops 4 before its right edge.
constexpr int kTextLeft = 2;
constexpr int kTextRight = 4;

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Maps Qt modifiers to the model's shift bits. For example, Shift+Ctrl gives kShift | kCtrl.
unsigned ShiftOf(Qt::KeyboardModifiers modifiers) {
  unsigned shift = kNoShift;
  if (modifiers & Qt::ShiftModifier) shift |= kShift;
  if (modifiers & Qt::ControlModifier) shift |= kCtrl;
  if (modifiers & Qt::AltModifier) shift |= kAlt;
  return shift;
}

}  // namespace

// The header's sections are the grid's columns: captions come from them, nothing else.
class TSimpleGrid::HeaderModel : public QAbstractTableModel {
 public:
  // Has no rows, so the view shows only header sections. Reset makes the header re-read the column
  // count after the columns change.
  explicit HeaderModel(const TDataGrid& grid, QObject* parent)
      : QAbstractTableModel(parent), grid_(grid) {}
  int rowCount(const QModelIndex& = {}) const override { return 0; }
  int columnCount(const QModelIndex& parent = {}) const override {
    // A valid parent gets 0, as a flat table model requires.
    return parent.isValid() ? 0 : grid_.ColumnCount();
  }
  QVariant data(const QModelIndex&, int) const override { return {}; }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= grid_.ColumnCount())
      return {};
    return ToQString(grid_.Column(section).Caption());
  }
  void Reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  const TDataGrid& grid_;
};

TSimpleGrid::TSimpleGrid(QWidget* parent, const platform::Clock* clock, TSortOrder* sort_order)
    : QAbstractScrollArea(parent), model_(sort_order, clock) {
  setFocusPolicy(Qt::StrongFocus);
  // Mouse tracking delivers moves without a button held, which Ctrl-hovering over links needs.
  viewport()->setMouseTracking(true);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  header_ = new QHeaderView(Qt::Horizontal, this);
  header_model_ = new HeaderModel(model_, header_);
  header_->setModel(header_model_);
  header_->setSectionsClickable(true);
  header_->setSortIndicatorShown(true);
  header_->setSectionResizeMode(QHeaderView::Interactive);
  header_->setStretchLastSection(false);
  // A section resized by dragging becomes the column's width. Sections resized by ColumnsChanged
  // also emit this signal, and the flag makes the handler ignore those.
  connect(header_, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
    if (syncing_header_ || section >= model_.ColumnCount()) return;
    syncing_header_ = true;
    model_.Column(section).SetWidth(size);
    syncing_header_ = false;
    UpdateScrollBars();
    viewport()->update();
  });
  // Any edit is accepted before the sort moves rows under it.
  connect(header_, &QHeaderView::sectionClicked, this, [this](int section) {
    model_.FinishEdit();
    model_.HeaderClicked(section);
  });
  focus_timer_.setSingleShot(true);
  // CurrentChanged restarts this single-shot timer. The model is told of the focused item only
  // once rows stop changing for 25 ms, not for each row passed.
  focus_timer_.setInterval(25);
  connect(&focus_timer_, &QTimer::timeout, this, [this] { model_.NotifyItemFocus(); });
  model_.SetView(this);
  // Runs once the header exists, so captions, widths and the sort indicator start out matching the
  // model.
  ColumnsChanged();
}

TSimpleGrid::~TSimpleGrid() {
  // The model drops its pointer to this widget before the members, model_ among them, are
  // destroyed.
  model_.SetView(nullptr);
}

void TSimpleGrid::SetImageList(std::vector<QIcon> images) {
  images_ = std::move(images);
  viewport()->update();
}

void TSimpleGrid::SetOddColoring(bool value) {
  odd_coloring_ = value;
  viewport()->update();
}

// ---- Geometry ----

int TSimpleGrid::RowHeight() const {
  // The font height plus 3 pixels, used for every row, for the check box size and for the image
  // square.
  return fontMetrics().height() + 3;
}

int TSimpleGrid::FirstVisibleRow() const {
  // The vertical scroll value is a row index, not pixels (single step 1).
  return verticalScrollBar()->value();
}

int TSimpleGrid::VisibleRowCount() const {
  // At least 1, so paging and the scroll range work even in a viewport lower than one row.
  return std::max(1, viewport()->height() / RowHeight());
}

int TSimpleGrid::RowAt(int y) const {
  if (y < 0) return -1;
  // For example, with rows 16 pixels high and the first visible row 10, y 35 gives row 12.
  // Positions past the last row give -1.
  const int row = FirstVisibleRow() + y / RowHeight();
  return row < model_.RowCount() ? row : -1;
}

int TSimpleGrid::ColumnLeft(int column) const {
  int left = 0;
  for (int c = 0; c < column; ++c) left += model_.Column(c).Width();
  // A column scrolled off to the left has a negative left.
  return left - horizontalScrollBar()->value();
}

int TSimpleGrid::ColumnAt(int x) const {
  int left = -horizontalScrollBar()->value();
  for (int c = 0; c < model_.ColumnCount(); ++c) {
    const int width = model_.Column(c).Width();
    if (x >= left && x < left + width) return c;
    left += width;
  }
  // x right of the last column, or left of the first, gives -1.
  return -1;
}

QRect TSimpleGrid::CellRect(int row, int column) const {
  const int height = RowHeight();
  // Rows above the first visible row get a negative top.
  return QRect(ColumnLeft(column), (row - FirstVisibleRow()) * height,
               model_.Column(column).Width(), height);
}

int TSimpleGrid::TextOffset(const TDataColumn& column) const {
  // This must match PaintText's layout: an image square of RowHeight - 2 plus another gap. With
  // rows 16 high: 2 + 14 + 2 = 18. Link hit tests subtract this offset.
  const bool image = column.image_index >= 0 && column.image_index < int(images_.size());
  return kTextLeft + (image ? RowHeight() - 2 + kTextLeft : 0);
}

TTextMeasure TSimpleGrid::Measure() const {
  // The font metrics are captured by value, so the returned function does not depend on this
  // widget's later font.
  return [metrics = fontMetrics()](std::u16string_view text) {
    return metrics.horizontalAdvance(ToQString(text));
  };
}

void TSimpleGrid::UpdateScrollBars() {
  const int visible = VisibleRowCount();
  // The top row can go no further than where the last page is full. For example, 50 rows with 20
  // visible give a range of 0 to 30.
  verticalScrollBar()->setRange(0, std::max(0, model_.RowCount() - visible));
  verticalScrollBar()->setPageStep(visible);
  verticalScrollBar()->setSingleStep(1);
  int total = 0;
  for (int c = 0; c < model_.ColumnCount(); ++c) total += model_.Column(c).Width();
  // Horizontal scrolling is in pixels over the summed column widths.
  horizontalScrollBar()->setRange(0, std::max(0, total - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(fontMetrics().averageCharWidth() * 2);
}

// ---- What the model tells ----

void TSimpleGrid::RowsChanged() {
  UpdateScrollBars();
  // The hovered link is dropped, since the row indexes may now name other items.
  hover_.reset();
  viewport()->update();
}

void TSimpleGrid::Repaint() {
  viewport()->update();
}

void TSimpleGrid::ColumnsChanged() {
  // Re-entry while the header is being synced does nothing.
  if (syncing_header_) return;
  syncing_header_ = true;
  header_model_->Reset();
  for (int c = 0; c < model_.ColumnCount(); ++c)
    header_->resizeSection(c, model_.Column(c).Width());
  const TSortOrder& order = model_.SortOrder();
  int sorted_column = -1;
  // The indicator goes on the last column whose key is the sort key. It stays -1, which shows no
  // indicator, when unsorted or when no column has that key.
  for (int c = 0; c < model_.ColumnCount() && order.sorted; ++c)
    if (model_.Column(c).key == order.key) sorted_column = c;
  header_->setSortIndicator(sorted_column,
                            order.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  syncing_header_ = false;
  const int height = header_->sizeHint().height();
  // The viewport margin leaves room above for the header, which is then placed in that space.
  setViewportMargins(0, height, 0, 0);
  header_->setGeometry(contentsRect().left(), contentsRect().top(), viewport()->width(), height);
  UpdateScrollBars();
  viewport()->update();
}

void TSimpleGrid::ScrollToRow(int row) {
  if (row < 0) return;
  const int first = FirstVisibleRow();
  const int visible = VisibleRowCount();
  // Scrolls as little as possible. For example, with first row 10, 20 visible and row 35, the top
  // becomes 16 and row 35 is the last one shown.
  if (row < first)
    verticalScrollBar()->setValue(row);
  else if (row >= first + visible)
    verticalScrollBar()->setValue(row - visible + 1);
}

void TSimpleGrid::CurrentChanged() {
  focus_timer_.start();
  viewport()->update();
}

void TSimpleGrid::StopFocusTimer() {
  focus_timer_.stop();
}

void TSimpleGrid::TakeFocus() {
  setFocus(Qt::OtherFocusReason);
}

std::unique_ptr<TEditorControl> TSimpleGrid::MakeEditorControl(TInplaceEditor& editor) {
  // The control is a child of the viewport, so the cell rectangles from CellRect, which are in
  // viewport coordinates, place it directly.
  return MakeQtEditorControl(editor, viewport());
}

bool TSimpleGrid::EditCell(int row, int column) {
  if (row < 0 || row >= model_.RowCount() || column < 0 || column >= model_.ColumnCount())
    return false;
  // Scrolling happens first, since it calls scrollContentsBy, which finishes any running edit, and
  // the cell rectangle must be read at the new scroll position.
  ScrollToRow(row);
  const QRect cell = CellRect(row, column);
  return model_.StartEdit(row, column, {cell.x(), cell.y(), cell.width(), cell.height()});
}

// ---- Painting ----

void TSimpleGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  const int height = RowHeight();
  const int first = FirstVisibleRow();
  // Rows are walked one row height at a time. Rows past the end and the space right of the last
  // column are filled with the Base colour. The current row gets a focus frame spanning all
  // columns while the grid has focus.
  const int current = model_.ItemIndex();
  const QColor window = palette().color(QPalette::Base);
  int right = -horizontalScrollBar()->value();
  for (int c = 0; c < model_.ColumnCount(); ++c) right += model_.Column(c).Width();
  for (int y = 0, row = first; y < viewport()->height(); y += height, ++row) {
    const QRect line(0, y, viewport()->width(), height);
    if (!line.intersects(area)) continue;
    if (row >= model_.RowCount()) {
      painter.fillRect(line, window);
      continue;
    }
    for (int c = 0; c < model_.ColumnCount(); ++c) {
      const QRect cell = CellRect(row, c);
      if (cell.width() > 0 && cell.intersects(area)) PaintCell(painter, row, c, cell);
    }
    if (right < viewport()->width())
      painter.fillRect(QRect(right, y, viewport()->width() - right, height), window);
    if (row == current && hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      // The frame starts at column 0's left and spans the total column width, and is at least 1
      // pixel wide.
      focus.rect = QRect(-horizontalScrollBar()->value(), y,
                         std::max(right + horizontalScrollBar()->value(), 1), height);
      focus.backgroundColor = palette().color(QPalette::Highlight);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
  }
}

void TSimpleGrid::PaintCell(QPainter& painter, int row, int column, const QRect& rect) {
  const TDataColumn& col = model_.Column(column);
  TDataItem& item = model_.RowItem(row);
  const bool selected = item.Selected();
  QColor background = palette().color(QPalette::Base);
  if (selected)
    background = palette().color(QPalette::Highlight);
  else if (odd_coloring_ && row % 2 == 1)
    background = kOddRowColor;
  painter.fillRect(rect, background);
  // An owner-drawn cell under the active editor is left blank, so it does not show through or
  // around the editor's control.
  const bool editing = model_.ActiveEditor() && model_.EditColumn() == column &&
                       model_.ActiveEditor()->Item() == &item;
  if (col.owner_draw) {
    if (OnOwnerDrawItem && !editing) {
      painter.save();
      painter.setClipRect(rect);
      OnOwnerDrawItem(item, col, painter, rect);
      painter.restore();
    }
    return;
  }
  if (col.kind == TColumnKind::kCheck) {
    // The check box is a square 2 pixels smaller than the cell's shorter side, centred. It is
    // skipped when no room is left.
    const int side = std::min(rect.width(), rect.height()) - 2;
    if (side <= 0) return;
    QStyleOptionButton check;
    check.initFrom(this);
    check.rect = QRect(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2,
                       side, side);
    check.state =
        QStyle::State_Enabled | (item.GetBool(col.key) ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, &painter, this);
    return;
  }
  // Kinds other than text and check get only the background.
  if (col.kind == TColumnKind::kText) PaintText(painter, row, column, rect);
}

void TSimpleGrid::PaintText(QPainter& painter, int row, int column, const QRect& rect) {
  const TDataColumn& col = model_.Column(column);
  const bool selected = model_.RowItem(row).Selected();
  int left = rect.x() + kTextLeft;
  if (col.image_index >= 0 && col.image_index < int(images_.size())) {
    const int side = rect.height() - 2;
    images_[col.image_index].paint(&painter, QRect(left, rect.y() + 1, side, side));
    left += side + kTextLeft;
  }
  // QRect's right() is inclusive, hence the + 1. For a cell at x 0 that is 100 wide: right 99,
  // left 2, width 99 - 4 - 2 + 1 = 94.
  const QRect text_rect(left, rect.y(), rect.right() - kTextRight - left + 1, rect.height());
  if (text_rect.width() <= 0) return;
  const std::u16string text = model_.CellText(row, column);
  painter.save();
  painter.setClipRect(text_rect);
  painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
  const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
  // The hovered link's text is drawn in three runs without elision. Each run starts after the
  // previous run's advance, measured in the font it was drawn with.
  if (hover_ && hover_->row == row && hover_->column == column) {
    // Before the link, the link underlined in blue, after it.
    const std::u16string_view all(text);
    const QString before = ToQString(all.substr(0, hover_->link.start));
    const QString link =
        ToQString(all.substr(hover_->link.start, hover_->link.end - hover_->link.start));
    const QString after = ToQString(all.substr(hover_->link.end));
    QRect part = text_rect;
    painter.drawText(part, flags, before);
    part.setLeft(part.left() + painter.fontMetrics().horizontalAdvance(before));
    QFont underlined = painter.font();
    underlined.setUnderline(true);
    painter.save();
    painter.setFont(underlined);
    painter.setPen(QColor(Qt::blue));
    painter.drawText(part, flags, link);
    painter.restore();
    part.setLeft(part.left() + painter.fontMetrics().horizontalAdvance(link));
    painter.drawText(part, flags, after);
  } else {
    const QString shown =
        painter.fontMetrics().elidedText(ToQString(text), Qt::ElideRight, text_rect.width());
    painter.drawText(text_rect, flags, shown);
  }
  painter.restore();
}

// ---- Input ----

void TSimpleGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const int height = header_->sizeHint().height();
  // Keeps the header in the top margin, as wide as the viewport.
  header_->setGeometry(contentsRect().left(), contentsRect().top(), viewport()->width(), height);
  UpdateScrollBars();
}

void TSimpleGrid::scrollContentsBy(int, int) {
  header_->setOffset(horizontalScrollBar()->value());
  hover_.reset();
  // An open editor control would no longer sit over its cell after a scroll, so the edit is
  // finished.
  if (model_.ActiveEditor()) model_.FinishEdit();
  viewport()->update();
}

void TSimpleGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  const QPoint pos = event->position().toPoint();
  const int row = RowAt(pos.y());
  const int column = ColumnAt(pos.x());
  // ClickCell handles selection and may ask for an editor. Row or column may be -1 here, and
  // EditCell refuses those.
  if (model_.ClickCell(row, column, ShiftOf(event->modifiers())) == TClickResult::kStartEdit)
    EditCell(row, column);
}

void TSimpleGrid::mouseReleaseEvent(QMouseEvent* event) {
  // Only a Ctrl+left release follows a link, with x measured from the start of the cell's text, as
  // in UpdateHover.
  if (event->button() != Qt::LeftButton || !(event->modifiers() & Qt::ControlModifier))
    return QAbstractScrollArea::mouseReleaseEvent(event);
  const QPoint pos = event->position().toPoint();
  const int row = RowAt(pos.y());
  const int column = ColumnAt(pos.x());
  if (row < 0 || column < 0) return;
  const int x = pos.x() - CellRect(row, column).x() - TextOffset(model_.Column(column));
  model_.ClickLink(row, column, x, Measure());
}

void TSimpleGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(event);
  const QPoint pos = event->position().toPoint();
  const int row = RowAt(pos.y());
  const int column = ColumnAt(pos.x());
  // A double-click on the current row's editable cell starts an edit. Any other double-click on a
  // row, including one whose edit fails to start, goes to OnDblClick.
  if (row >= 0 && row == model_.ItemIndex() && column >= 0 && model_.Column(column).Editor() &&
      EditCell(row, column))
    return;
  if (row >= 0 && OnDblClick) OnDblClick();
}

void TSimpleGrid::mouseMoveEvent(QMouseEvent* event) {
  UpdateHover(event->position().toPoint(), event->modifiers());
  QAbstractScrollArea::mouseMoveEvent(event);
}

void TSimpleGrid::UpdateHover(const QPoint& pos, Qt::KeyboardModifiers modifiers) {
  std::optional<Hover> hover;
  const int row = RowAt(pos.y());
  const int column = ColumnAt(pos.x());
  if ((modifiers & Qt::ControlModifier) && row >= 0 && column >= 0) {
    const int x = pos.x() - CellRect(row, column).x() - TextOffset(model_.Column(column));
    if (auto link = model_.LinkAt(row, column, x, Measure()))
      hover = Hover{row, column, std::move(*link)};
  }
  // Nothing changes when the same link in the same cell is still hovered, which avoids repainting
  // on every move.
  const bool same = hover.has_value() == hover_.has_value() &&
                    (!hover || (hover->row == hover_->row && hover->column == hover_->column &&
                                hover->link == hover_->link));
  if (same) return;
  // Repaints both the old and the new hovered cell, so the underline moves.
  if (hover_) viewport()->update(CellRect(hover_->row, hover_->column));
  hover_ = std::move(hover);
  if (hover_) viewport()->update(CellRect(hover_->row, hover_->column));
  viewport()->setCursor(hover_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TSimpleGrid::keyPressEvent(QKeyEvent* event) {
  // OnKeyDown sees every key first, and a true result consumes it.
  if (OnKeyDown && OnKeyDown(*event)) return;
  const unsigned shift = event->modifiers() & Qt::ShiftModifier ? kShift : kNoShift;
  const int current = model_.ItemIndex();
  // A page keeps one row of overlap: 20 visible rows give a page of 19.
  const int page = std::max(1, VisibleRowCount() - 1);
  int target = -2;
  switch (event->key()) {
    case Qt::Key_Up:
      // With no current row, Up goes to row 0. Targets outside the rows, such as Up from row 0,
      // are passed to MoveTo as they are.
      target = current < 0 ? 0 : current - 1;
      break;
    case Qt::Key_Down:
      target = current + 1;
      break;
    case Qt::Key_PageUp:
      target = std::max(current, 0) - page;
      break;
    case Qt::Key_PageDown:
      target = std::max(current, 0) + page;
      break;
    case Qt::Key_Home:
      target = 0;
      break;
    case Qt::Key_End:
      target = model_.RowCount() - 1;
      break;
    case Qt::Key_Left:
    case Qt::Key_Right:
      return;  // cells are not moved through sideways
    case Qt::Key_Escape:
      // Escape removes the model's last condition.
      model_.RemoveLastCondition();
      return;
    case Qt::Key_Space:
      // The keyboard's click on the current row's first check box.
      for (int c = 0; c < model_.ColumnCount() && current >= 0; ++c) {
        if (model_.Column(c).kind == TColumnKind::kCheck) {
          model_.ToggleCheck(current, c);
          break;
        }
      }
      return;
    case Qt::Key_F2:
      // F2 edits the first column that has an editor.
      for (int c = 0; c < model_.ColumnCount() && current >= 0; ++c) {
        if (model_.Column(c).Editor()) {
          EditCell(current, c);
          break;
        }
      }
      return;
    case Qt::Key_A:
      if (event->modifiers() & Qt::ControlModifier) {
        // A move to row 0 and then a shifted move to the last row selects every row.
        model_.MoveTo(0, kNoShift);
        model_.MoveTo(model_.RowCount() - 1, kShift);
        return;
      }
      break;
    case Qt::Key_Control:
      // Pressing Ctrl alone shows the link under a resting pointer without any mouse move.
      UpdateHover(viewport()->mapFromGlobal(QCursor::pos()), event->modifiers());
      return;
    default:
      break;
  }
  if (target != -2) {
    model_.MoveTo(target, shift);
    return;
  }
  const QString text = event->text();
  // Text typed with Ctrl or Alt is passed on. Other text goes to TypeChar one UTF-16 unit at a
  // time.
  if (text.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
    return QAbstractScrollArea::keyPressEvent(event);
  for (QChar ch : text) model_.TypeChar(ch.unicode());
}

void TSimpleGrid::keyReleaseEvent(QKeyEvent* event) {
  // Releasing Ctrl clears the link hover at once.
  if (event->key() == Qt::Key_Control)
    UpdateHover(viewport()->mapFromGlobal(QCursor::pos()), event->modifiers());
  QAbstractScrollArea::keyReleaseEvent(event);
}

bool TSimpleGrid::viewportEvent(QEvent* event) {
  // When the pointer leaves, the hovered cell is repainted plainly and the cursor is reset.
  if (event->type() == QEvent::Leave && hover_) {
    viewport()->update(CellRect(hover_->row, hover_->column));
    hover_.reset();
    viewport()->unsetCursor();
  }
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace quillon
