#pragma once
// A page widget over one of the editing models of editing/frames: the widget and the model are
// one object, so a page class derives from TQtPage<its model> and overrides the model's
// operations as it would for a headless page. The page's commands (TPageActions) follow the
// model's enabled state; the page toolbar sits at the top of the page's layout, above what
// the subclass adds to PageLayout().

#include <QVBoxLayout>
#include <QWidget>
#include <utility>

#include "editing/frames_qt/page_actions.h"

namespace quillon {

template <class Frame>
class TQtPage : public QWidget, public Frame {
 public:
  template <class... Args>
  explicit TQtPage(QWidget* parent, Args&&... args)
      : QWidget(parent), Frame(std::forward<Args>(args)...) {
    actions_ = new TPageActions(this, *this);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(actions_->Toolbar());
  }

  TPageActions& PageActions() const { return *actions_; }
  QVBoxLayout* PageLayout() const { return layout_; }

 protected:
  void ActionStateChanged(TPageAction action) override {
    if (actions_ != nullptr) actions_->Sync(action);
  }

 private:
  TPageActions* actions_ = nullptr;
  QVBoxLayout* layout_ = nullptr;
};

}  // namespace quillon
