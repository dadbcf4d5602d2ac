#pragma once
// The commands of a page (TPageAction) as Qt actions with their texts and standard shortcuts,
// kept enabled as the page's editing model says, and the page toolbar that shows them.
//
// Shortcuts: Back Alt+Left, Forward Alt+Right, Refresh F5, Apply Ctrl+S, Revert Ctrl+R and Stop
// (loading) Escape work anywhere inside the page, Escape only while a list is loading; Add (Insert), Edit (F2) and Delete (Delete) act on rows and work only
// inside the widget given to ScopeRowActions (the grid), so that Delete in an edit deletes text,
// not rows.

#include <QAction>
#include <QObject>
#include <QToolBar>
#include <map>

#include "editing/frames/editor_frame.h"

namespace quillon {

class TPageActions : public QObject {
  Q_OBJECT

 public:
  // page: the widget of the frame; the actions and the toolbar are its children.
  TPageActions(QWidget* page, TMainEditorFrame& frame);

  // The action of a command, nullptr when the page does not have it.
  QAction* Action(TPageAction action) const;
  // Back, Forward, Refresh and the page's own commands; hidden unless the page shows its
  // toolbar.
  QToolBar* Toolbar() const { return toolbar_; }
  // Follows the model's enabled state of the command.
  void Sync(TPageAction action);
  // Makes Add, Edit and Delete shortcuts of the widget (and its children) only.
  void ScopeRowActions(QWidget* rows);

  static QString Text(TPageAction action);
  static QList<QKeySequence> Shortcuts(TPageAction action);

 private:
  TMainEditorFrame& frame_;
  QWidget* page_;
  QToolBar* toolbar_;
  std::map<TPageAction, QAction*> actions_;
};

}  // namespace quillon
