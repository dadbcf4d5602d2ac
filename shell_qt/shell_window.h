#pragma once
// The console's window while the pages are being built: the configuration tree on the left and,
// on the right, the title line and the page of the selected node. Description pages show their
// texts; every other node shows a page that names what it will offer and says that it is not
// available yet.

#include <QMainWindow>
#include <functional>

#include "shell/config_tree.h"

class QLabel;
class QTreeView;
class QAction;

namespace quillon::shell {

class TConfigTreeModel;

class TShellWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `show_error_log` shows the Error Log window.
  TShellWindow(const TConfigTree& tree, std::function<void()> show_error_log,
               QWidget* parent = nullptr);

  // Opens the node's page and selects the node in the tree.
  void SelectNode(const TConfigNode* node);
  const TConfigNode* CurrentNode() const { return current_; }
  QWidget* Page() const { return page_; }
  QTreeView* Tree() const { return tree_view_; }
  const TConfigTreeModel& Model() const { return *model_; }
  QString TitleLine() const;

  // The window's initial size: the client size the console has always opened with.
  static constexpr int kInitialWidth = 792;
  static constexpr int kInitialHeight = 570;

 private:
  void ShowPage(const TConfigNode* node);
  QWidget* MakePage(const TConfigNode& node);

  const TConfigTree& tree_;
  TConfigTreeModel* model_;
  QTreeView* tree_view_;
  QLabel* title_;
  QWidget* page_area_;
  QWidget* page_ = nullptr;
  const TConfigNode* current_ = nullptr;
};

// The page of a node that is not available yet.
QString UnavailableText(const TConfigNode& node);

}  // namespace quillon::shell
