/*
 * Implements the Qt list page. Its constructor builds the grid widget first, through the holder
 * base, so the model base can work on the widget's model. It then lays out the toolbar, a splitter
 * holding the grid and a scroll area for the details panel, and a progress bar. A stepwise load
 * runs on a zero-interval single-shot timer: ScheduleLoadStep starts it, each timeout runs
 * LoadStep, and LoadProgress updates the bar and stops the timer once loading ends. The panel
 * height is read from the page settings in the constructor, tracked while the page is open, and
 * written back in the destructor.
 */
#include "editing/frames_qt/list_page.h"

#include <QVBoxLayout>
#include <exception>

#include "editing/frames/confirmation.h"
#include "editing/frames/page_settings.h"

namespace quillon {
namespace {

// Ownership passes from the panel pointer into a pointer of the frame type the model base takes;
// the panel argument is empty afterwards.
std::unique_ptr<TDetailsEditorFrame> AsFrame(std::unique_ptr<TQtDetailsPanel>& panel) {
  return std::unique_ptr<TDetailsEditorFrame>(panel.release());
}

}  // namespace

TQtListPage::TQtListPage(std::unique_ptr<TQtDetailsPanel> details, QWidget* parent,
                         TSortOrder* sort_order)
    : QWidget(parent),
      TGridWidgetHolder(this, sort_order),
      TDataListDetailsEditorFrame(AsFrame(details), &grid_widget->Model()),
      panel_(static_cast<TQtDetailsPanel*>(&Details())) {
  actions_ = new TPageActions(this, *this);
  actions_->ScopeRowActions(grid_widget);

  details_area_ = new QScrollArea(this);
  details_area_->setObjectName(QStringLiteral("sbDetails"));
  details_area_->setWidgetResizable(true);
  // The panel takes the area's width; only its height scrolls.
  details_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The area shows the panel; the page, not the area, owns it, and a panel deleted first leaves
  // the area empty.
  details_area_->setWidget(panel_);
  details_area_->setVisible(false);

  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->addWidget(grid_widget);
  splitter_->addWidget(details_area_);
  splitter_->setStretchFactor(0, 1);
  splitter_->setChildrenCollapsible(false);
  // The section comes from the panel's dynamic type, so every page using the same panel class
  // shares one remembered height.
  section_ = ClassSectionName(typeid(*panel_));
  if (IPageSettings* settings = PageSettings()) {
    const std::optional<int> height = settings->ReadInteger(section_, kLastHeightKey);
    // A missing value, or one of 0 or less, leaves 0, which means the panel's own height.
    if (height && *height > 0) panel_height_ = *height;
  }
  connect(splitter_, &QSplitter::splitterMoved, this, [this] {
    // Index 1 of the splitter is the details area; a move while the area is hidden is not
    // recorded.
    if (details_area_->isVisible()) panel_height_ = splitter_->sizes().value(1);
  });

  load_bar_ = new QProgressBar(this);
  load_bar_->setObjectName(QStringLiteral("pbLoading"));
  // %v is the bar's value and %m its maximum.
  load_bar_->setFormat(QStringLiteral("Loading: %v of %m"));
  load_bar_->setVisible(false);

  // A zero-time single shot: the next step runs once the events waiting now (paints, input)
  // have been handled.
  load_timer_ = new QTimer(this);
  load_timer_->setSingleShot(true);
  load_timer_->setInterval(0);
  connect(load_timer_, &QTimer::timeout, this, [this] {
    try {
      LoadStep();
    } catch (const std::exception& e) {
      Confirmations().Inform(e.what());
    }
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(actions_->Toolbar());
  layout->addWidget(splitter_, 1);
  layout->addWidget(load_bar_);

  grid_widget->OnDblClick = [this] { Execute(TPageAction::Edit); };
  // Focusing the page focuses the grid.
  setFocusProxy(grid_widget);
}

TQtListPage::~TQtListPage() {
  grid_widget->OnDblClick = nullptr;
  // The timer stops before StopLoading, so no queued step runs on a page being torn down.
  load_timer_->stop();
  StopLoading();
  // The last splitter size is kept only while the area is visible and has a height.
  if (details_area_->isVisible() && splitter_->sizes().value(1) > 0)
    panel_height_ = splitter_->sizes().value(1);
  IPageSettings* settings = PageSettings();
  // Nothing is written unless the panel was shown at least once and has a positive height.
  if (settings != nullptr && panel_shown_ && panel_height_ > 0)
    settings->WriteInteger(section_, kLastHeightKey, panel_height_);
}

void TQtListPage::ActionStateChanged(TPageAction action) {
  // actions_ stays null until the constructor creates it, and a change reported before that is
  // skipped.
  if (actions_ != nullptr) actions_->Sync(action);
}

void TQtListPage::ScheduleLoadStep() {
  if (load_timer_ != nullptr) load_timer_->start();
}

void TQtListPage::LoadProgress() {
  if (load_bar_ == nullptr) return;
  // The load finished or was stopped: the timer is stopped and the bar hidden.
  if (!Loading()) {
    load_timer_->stop();
    load_bar_->setVisible(false);
    return;
  }
  const int rows = Loader().Rows();
  const int expected = Loader().Expected();
  // An unknown count shows a busy bar.
  load_bar_->setRange(0, expected < 0 ? 0 : expected);
  load_bar_->setValue(rows);
  load_bar_->setVisible(true);
}

void TQtListPage::ShowDetailsPanel(bool visible) {
  if (details_area_ == nullptr) return;
  details_area_->setVisible(visible);
  if (visible) {
    // The remembered height, else the panel's own height and a margin; the grid the rest.
    const int wanted = panel_height_ > 0 ? panel_height_ : panel_->sizeHint().height() + 30;
    const int total = splitter_->height();
    // A splitter no taller than wanted keeps its sizes, but wanted is still remembered as the
    // panel's height.
    if (total > wanted) splitter_->setSizes({total - wanted, wanted});
    panel_height_ = wanted;
    panel_shown_ = true;
  }
}

void TQtListPage::FocusGrid() {
  grid_widget->setFocus(Qt::OtherFocusReason);
}

void TQtListPage::FocusDetails() {
  // FocusFirstField, not FocusFirstControl, so the panel's tab pages stay where they are.
  panel_->FocusFirstField();
}

}  // namespace quillon
