#include "editing/frames_qt/list_page.h"

#include <QVBoxLayout>

namespace quillon {
namespace {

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

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(actions_->Toolbar());
  layout->addWidget(splitter_, 1);

  grid_widget->OnDblClick = [this] { Execute(TPageAction::Edit); };
  setFocusProxy(grid_widget);
}

TQtListPage::~TQtListPage() {
  grid_widget->OnDblClick = nullptr;
}

void TQtListPage::ActionStateChanged(TPageAction action) {
  if (actions_ != nullptr) actions_->Sync(action);
}

void TQtListPage::ShowDetailsPanel(bool visible) {
  if (details_area_ == nullptr) return;
  details_area_->setVisible(visible);
  if (visible) {
    // The panel's own height and a margin, the grid the rest.
    const int wanted = panel_->sizeHint().height() + 30;
    const int total = splitter_->height();
    if (total > wanted) splitter_->setSizes({total - wanted, wanted});
  }
}

void TQtListPage::FocusGrid() {
  grid_widget->setFocus(Qt::OtherFocusReason);
}

void TQtListPage::FocusDetails() {
  panel_->FocusFirstField();
}

}  // namespace quillon
