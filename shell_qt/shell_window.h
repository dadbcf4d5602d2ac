#pragma once
// The console's window while the pages are being built: the configuration tree on the left and,
// on the right, back and forward buttons with their lists, the title line, the page of the
// selected node, and Revert and Save. Description pages show their texts; a node whose page is
// not built yet shows a page that names what it will offer and says that it is not available
// yet.
//
// Switching pages: a page that may not be left (its CanLeave answers no, for example Cancel to
// "Save changes?") keeps the tree on its node; the place left is recorded in the history, so
// that Back and Forward go between visited pages. Closing the window (also through E&xit) asks
// the page in the same way.

#include <QMainWindow>
#include <functional>
#include <memory>

#include "editing/frames/editor_frame.h"
#include "editing/frames/navigator.h"
#include "pages/context/page_context.h"
#include "shell/config_tree.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QTreeView;
class QToolButton;

namespace quillon::shell {

class TConfigTreeModel;

class TShellWindow : public QMainWindow, private INavigationHost, private IMainDispatcher {
  Q_OBJECT

 public:
  // The pages reach the window through this.
  IMainDispatcher& Dispatcher() { return *this; }

  // Makes the page of a node: a widget that is also a TMainEditorFrame, with the object it edits
  // (kept alive while the page shows); no page for the built-in pages.
  using TPageFactory = std::function<pages::TMadePage(const TConfigNode& node, QWidget* parent)>;

  // `show_error_log` shows the Error Log window.
  TShellWindow(TConfigTree& tree, std::function<void()> show_error_log, QWidget* parent = nullptr);
  ~TShellWindow() override;

  // Pages made here instead of the built-in ones, where the factory gives one.
  void SetPageFactory(TPageFactory factory) { factory_ = std::move(factory); }
  // Opens the rules tester, which the access lists' page offers with its "Test" button (disabled
  // while there is none).
  void SetRulesTester(std::function<void()> open) { rules_tester_ = std::move(open); }

  // The connection the window works on (the export of a domain's users reads it); none in
  // tests of the window alone.
  void SetDrivers(TDrivers* drivers) { drivers_ = drivers; }
  // Exports the users of the selected domain through the save dialog (File > Export Users, also
  // Ctrl+Shift+Alt+E); nothing when no domain is selected.
  void ExportUsers();

  // The interface language (0 English, 1 Russian) checked in the Language menu; `changed` is
  // told when the administrator picks the other one.
  void SetInterfaceLanguage(int language, std::function<void(int language)> changed);
  int InterfaceLanguage() const { return language_; }

  // Opens the node's page as a choice in the tree would, and selects the node in the tree.
  // False when the current page may not be left.
  bool SelectNode(const TConfigNode* node);
  const TConfigNode* CurrentNode() const { return current_; }
  const TConfigTree& ConfigTree() const { return tree_; }
  QWidget* Page() const { return page_; }
  TMainEditorFrame* Frame() const { return frame_; }
  QTreeView* Tree() const { return tree_view_; }
  const TConfigTreeModel& Model() const { return *model_; }
  QString TitleLine() const;
  TNavigator& Navigator() { return navigator_; }
  QToolButton* BackButton() const { return back_; }
  QToolButton* ForwardButton() const { return forward_; }

  // The menu bar's menus by their titles ("&File", "&Wizards", "&Language", "&Help").
  QMenu* Menu(const QString& title) const;
  // A menu item by its text; nullptr when there is none.
  QAction* MenuAction(const QString& menu, const QString& text) const;

  // What a wizard's menu item says while the wizards are not built.
  static QString WizardUnavailableText(const QString& caption);
  static QString LanguageUnavailableText();

  // The window's initial size: the client size the console has always opened with.
  static constexpr int kInitialWidth = 792;
  static constexpr int kInitialHeight = 570;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // The switch itself; false when refused.
  bool SwitchTo(const TConfigNode* node, TSwitchCause cause);
  pages::TMadePage MakePage(const TConfigNode& node);
  void SelectInTree(const TConfigNode* node);

  // INavigationHost
  bool ShowNode(const void* node) override;
  TMainEditorFrame* CurrentPage() override { return frame_; }
  void HistoryChanged() override;
  // IMainDispatcher: what the pages tell the window.
  void Back() override { navigator_.Back(); }
  void Forward() override { navigator_.Forward(); }
  void GotoLink(std::u16string_view text) override;
  void DomainAdded(TDomain* domain) override;
  void DomainDeleted(std::string_view name) override;
  void DomainRenamed(std::string_view old_name, std::string_view new_name) override;

  void BuildMenus(std::function<void()> show_error_log);
  void ChooseLanguage(int language);

  // Rebuilds the view after a change of the domains, keeping the selection.
  void DomainsChanged();

  TConfigTree& tree_;
  TConfigTreeModel* model_;
  QTreeView* tree_view_;
  QToolButton* back_;
  QToolButton* forward_;
  QLabel* title_;
  QWidget* page_area_;
  QWidget* page_ = nullptr;
  TMainEditorFrame* frame_ = nullptr;
  TRefHolder<TRefObject> object_;
  const TConfigNode* current_ = nullptr;
  TPageFactory factory_;
  std::function<void()> rules_tester_;
  TNavigator navigator_{*this};
  int switching_ = 0;
  TDrivers* drivers_ = nullptr;
  QAction* export_users_ = nullptr;
  int language_ = 0;
  std::function<void(int)> language_changed_;
  std::vector<QAction*> language_actions_;
};

// The page of a node that is not available yet.
QString UnavailableText(const TConfigNode& node);

}  // namespace quillon::shell
