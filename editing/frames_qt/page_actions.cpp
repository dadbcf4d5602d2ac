/*
 * Turns each command the frame offers into a QAction on the page, taking its text and shortcut
 * from the static tables Text and Shortcuts, and puts every command except Apply and Revert on the
 * page toolbar. Triggering an action calls the frame's Execute for that command. The frame's
 * enabled state reaches the action through Sync. ScopeRowActions moves Add, Edit and Delete from
 * the page to the row widget, so their keys act only there; actions_ holds an entry only for the
 * commands the frame listed.
 */
#include "editing/frames_qt/page_actions.h"

#include <QWidget>

namespace quillon {
namespace {

bool IsRowAction(TPageAction action) {
  return action == TPageAction::Add || action == TPageAction::Edit || action == TPageAction::Delete;
}

}  // namespace

TPageActions::TPageActions(QWidget* page, TMainEditorFrame& frame)
    : QObject(page), frame_(frame), page_(page), toolbar_(new QToolBar(page)) {
  toolbar_->setObjectName(QStringLiteral("pageToolbar"));
  // Visibility is read from the frame once, at construction.
  toolbar_->setVisible(frame.ShowsToolbar());
  for (TPageAction command : frame.Actions()) {
    auto* action = new QAction(Text(command), page);
    action->setShortcuts(Shortcuts(command));
    // This context makes the shortcut work only while the focus is inside the widget that holds
    // the action.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setEnabled(frame.ActionEnabled(command));
    // command is captured by value, so each action runs its own command. Using this as the context
    // drops the connection when TPageActions is destroyed.
    connect(action, &QAction::triggered, this, [this, command] { frame_.Execute(command); });
    page->addAction(action);
    actions_[command] = action;
    // Apply and Revert are the main window's buttons as well; the toolbar carries the rest.
    if (command != TPageAction::Apply && command != TPageAction::Revert) {
      toolbar_->addAction(action);
    }
  }
}

QAction* TPageActions::Action(TPageAction action) const {
  auto it = actions_.find(action);
  return it == actions_.end() ? nullptr : it->second;
}

void TPageActions::Sync(TPageAction action) {
  // Commands the frame did not list have no action and are ignored here.
  if (QAction* a = Action(action)) a->setEnabled(frame_.ActionEnabled(action));
}

void TPageActions::ScopeRowActions(QWidget* rows) {
  for (auto& [command, action] : actions_) {
    if (!IsRowAction(command)) continue;
    // Removing the action from the page is what narrows the shortcut; while the page still holds
    // it, the key works anywhere in the page.
    page_->removeAction(action);
    rows->addAction(action);
  }
}

QString TPageActions::Text(TPageAction action) {
  switch (action) {
    case TPageAction::Back:
      return QStringLiteral("Back");
    case TPageAction::Forward:
      return QStringLiteral("Forward");
    case TPageAction::Refresh:
      return QStringLiteral("Refresh");
    case TPageAction::Apply:
      return QStringLiteral("Apply");
    case TPageAction::Revert:
      return QStringLiteral("Revert");
    case TPageAction::Add:
      return QStringLiteral("Add");
    case TPageAction::Edit:
      return QStringLiteral("Edit");
    case TPageAction::Delete:
      return QStringLiteral("Delete");
    case TPageAction::Stop:
      return QStringLiteral("Stop");
  }
  // Reached only for a value outside the listed enumerators, which gets an empty text.
  return {};
}

QList<QKeySequence> TPageActions::Shortcuts(TPageAction action) {
  switch (action) {
    case TPageAction::Back:
      return {QKeySequence(Qt::ALT | Qt::Key_Left)};
    case TPageAction::Forward:
      return {QKeySequence(Qt::ALT | Qt::Key_Right)};
    case TPageAction::Refresh:
      return {QKeySequence(Qt::Key_F5)};
    case TPageAction::Apply:
      return {QKeySequence(Qt::CTRL | Qt::Key_S)};
    case TPageAction::Revert:
      return {QKeySequence(Qt::CTRL | Qt::Key_R)};
    case TPageAction::Add:
      return {QKeySequence(Qt::Key_Insert)};
    case TPageAction::Edit:
      return {QKeySequence(Qt::Key_F2)};
    case TPageAction::Delete:
      // This is the platform's standard Delete sequence rather than one fixed key.
      return {QKeySequence(QKeySequence::Delete)};
    case TPageAction::Stop:
      return {QKeySequence(Qt::Key_Escape)};
  }
  return {};
}

}  // namespace quillon
