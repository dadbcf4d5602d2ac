/*
 * Runs the main window. The left side is a tree view over TConfigTreeModel. The right side is a
 * page area with Back and Forward history buttons, a title line, the current node's page, and
 * Revert and Save buttons that act on that page's frame. Every change of node, whether from the
 * tree, the history, a link or SelectNode, goes through SwitchTo. SwitchTo asks the current frame
 * CanLeave, records the old place in navigator_, builds the new page and deletes the old one. The
 * counter switching_ makes the tree's selection handler ignore the selection changes the window
 * makes itself. Domain changes reset the model around the tree edit and reselect the current node.
 */
#include "shell_qt/shell_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "editing/containers/name_coding.h"
#include "editing/frames/confirmation.h"
#include "editing/frames_qt/description_page.h"
#include "model/domain.h"
#include "platform/codepage.h"
#include "shell/user_export.h"
#include "shell_qt/about_box.h"
#include "shell_qt/config_tree_model.h"
#include "shell_qt/user_export_dialog.h"

namespace quillon::shell {

namespace {

// Node captions and paths are UTF-8 bytes.
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text);
}

// Fills the drop-down list of a history button: choosing an entry goes by its distance.
void FillHistoryMenu(QToolButton* button, const std::vector<THistoryMenuEntry>& entries,
                     TNavigator& navigator) {
  QMenu* menu = button->menu();
  // clear() removes the previous entries, and their connections go with them, so every refill
  // starts empty.
  menu->clear();
  for (const THistoryMenuEntry& entry : entries) {
    QAction* action = menu->addAction(QString::fromStdU16String(entry.caption));
    const int delta = entry.delta;
    // The button is the connection's context, so a choice goes to the navigator only while the
    // button exists; the step count is captured by value.
    QObject::connect(action, &QAction::triggered, button,
                     [&navigator, delta] { navigator.Go(delta); });
  }
}

QToolButton* HistoryButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& text,
                           QKeySequence::StandardKey key) {
  auto* button = new QToolButton(parent);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setToolTip(text);
  button->setText(text);
  button->setShortcut(key);
  // MenuButtonPopup: clicking the button moves one step, while its arrow opens the list of
  // entries.
  button->setPopupMode(QToolButton::MenuButtonPopup);
  button->setMenu(new QMenu(button));
  // Disabled until HistoryChanged finds something to go back or forward to.
  button->setEnabled(false);
  return button;
}

}  // namespace

// Takes the page's capability text, except on a users page, where a node captioned "example.org"
// gives "Users of example.org: this page is not available yet."
QString UnavailableText(const TConfigNode& node) {
  const TPageInfo& page = PageInfo(node.Page());
  QString what = page.capability;
  if (node.Page() == TPageKind::kUsers) what = "Users of " + FromUtf8(node.Caption());
  return what + ": this page is not available yet.";
}

TShellWindow::TShellWindow(TConfigTree& tree, std::function<void()> show_error_log, QWidget* parent)
    : QMainWindow(parent), tree_(tree) {
  setWindowTitle("Configurator");
  setMinimumSize(700, 550);
  resize(kInitialWidth, kInitialHeight);

  // The menus come first because SwitchTo enables and disables export_users_, which BuildMenus
  // creates.
  BuildMenus(std::move(show_error_log));

  auto* splitter = new QSplitter(this);
  // The model is parented to the window, so Qt deletes it with the window; it reads tree_ by
  // reference.
  model_ = new TConfigTreeModel(tree_, this);
  tree_view_ = new QTreeView(splitter);
  tree_view_->setModel(model_);
  tree_view_->setHeaderHidden(true);
  tree_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_view_->setMinimumWidth(150);
  // The whole tree starts expanded, so every domain is visible.
  tree_view_->expandAll();
  tree_view_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  splitter->addWidget(tree_view_);

  page_area_ = new QWidget(splitter);
  auto* area_layout = new QVBoxLayout(page_area_);
  auto* navigation = new QHBoxLayout;
  back_ = HistoryButton(page_area_, QStyle::SP_ArrowBack, "Back", QKeySequence::Back);
  forward_ = HistoryButton(page_area_, QStyle::SP_ArrowForward, "Forward", QKeySequence::Forward);
  connect(back_, &QToolButton::clicked, this, [this] { navigator_.Back(); });
  connect(forward_, &QToolButton::clicked, this, [this] { navigator_.Forward(); });
  navigation->addWidget(back_);
  navigation->addWidget(forward_);
  navigation->addStretch(1);
  area_layout->addLayout(navigation);
  title_ = new QLabel("Editor Name", page_area_);
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  title_->setAlignment(Qt::AlignCenter);
  area_layout->addWidget(title_);
  // Holds the buttons down while no page shows; a page (inserted above it with a stretch) takes
  // the whole height.
  area_layout->addStretch(0);
  auto* buttons = new QHBoxLayout;
  auto* revert = new QPushButton("&Revert", page_area_);
  auto* save = new QPushButton("&Save", page_area_);
  // Revert and Save act on whatever frame is current at the click; with no page shown, they do
  // nothing.
  connect(revert, &QPushButton::clicked, this, [this] {
    if (frame_ != nullptr) frame_->Revert();
  });
  connect(save, &QPushButton::clicked, this, [this] {
    if (frame_ != nullptr) frame_->Apply();
  });
  buttons->addStretch(1);
  buttons->addWidget(revert);
  buttons->addWidget(save);
  area_layout->addLayout(buttons);
  splitter->addWidget(page_area_);
  // Extra width goes to the page area, and neither side can be collapsed to nothing.
  splitter->setStretchFactor(1, 1);
  splitter->setChildrenCollapsible(false);
  setCentralWidget(splitter);

  connect(tree_view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            const TConfigNode* node = TConfigTreeModel::Node(current);
            // Changes made while switching_ is positive come from SelectInTree and are skipped, as
            // is a node that is already current.
            if (switching_ > 0 || node == current_) return;
            // A page that may not be left keeps the tree on its node.
            if (!SwitchTo(node, TSwitchCause::Tree)) SelectInTree(current_);
          });
}

void TShellWindow::BuildMenus(std::function<void()> show_error_log) {
  QMenu* file = menuBar()->addMenu("&File");
  QAction* no_confirmations = file->addAction("No &confirmations");
  no_confirmations->setCheckable(true);
  // The check mark is refreshed from NoConfirmations each time the menu opens, so it shows the
  // current setting.
  connect(file, &QMenu::aboutToShow, this,
          [no_confirmations] { no_confirmations->setChecked(NoConfirmations()); });
  connect(no_confirmations, &QAction::toggled, this, [](bool on) { SetNoConfirmations(on); });
  QAction* error_log = file->addAction("Show &Error Log");
  // The function is captured by value; an empty one makes the item do nothing.
  connect(error_log, &QAction::triggered, this, [show_error_log] {
    if (show_error_log) show_error_log();
  });
  export_users_ = file->addAction("Export &Users...");
  // Ctrl+Shift+Alt+E; the action works only once SwitchTo enables it on a users page.
  export_users_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_E));
  export_users_->setEnabled(false);
  connect(export_users_, &QAction::triggered, this, &TShellWindow::ExportUsers);
  file->addSeparator();
  QAction* exit = file->addAction("E&xit");
  exit->setShortcut(QKeySequence::Quit);
  // Through the close handling, which asks about unsaved changes.
  connect(exit, &QAction::triggered, this, &QWidget::close);

  // The wizards' windows' captions.
  QMenu* wizards = menuBar()->addMenu("&Wizards");
  // Each item only reports its wizard as unavailable: "Create &Domain..." informs "Create New
  // Domain: this wizard is not available yet."
  const std::pair<const char*, const char*> wizard_items[] = {
      {"&Startup...", "Startup Wizard"},
      {"Create &Global Admin...", "Create New Global Administrator"},
      {"Create &Domain...", "Create New Domain"},
      {"Create &User...", "Create New User"},
  };
  for (const auto& [item, caption] : wizard_items) {
    const QString text = WizardUnavailableText(caption);
    connect(wizards->addAction(item), &QAction::triggered, this,
            [text] { Confirmations().Inform(text.toStdString()); });
  }

  QMenu* language = menuBar()->addMenu("&Language");
  auto* languages = new QActionGroup(this);
  for (const char* item : {"&English (English)", "&Russian (Russian)"}) {
    QAction* action = language->addAction(item);
    action->setCheckable(true);
    languages->addAction(action);
    // The index is the item's position, 0 for English and 1 for Russian, which matches the values
    // of language_.
    const int index = static_cast<int>(language_actions_.size());
    connect(action, &QAction::triggered, this, [this, index] { ChooseLanguage(index); });
    language_actions_.push_back(action);
  }
  // The action group is exclusive, so checking one language unchecks the other; English stands
  // until SetInterfaceLanguage runs.
  language_actions_[0]->setChecked(true);

  QMenu* help = menuBar()->addMenu("&Help");
  connect(help->addAction("&About"), &QAction::triggered, this, [this] {
    // The box lives on the stack for the modal exec and is destroyed when it closes.
    TAboutBox about(this);
    about.exec();
  });
}

void TShellWindow::ExportUsers() {
  // Returns silently unless the current node is a users page and drivers have been set.
  if (current_ == nullptr || current_->Page() != TPageKind::kUsers || drivers_ == nullptr) return;
  const std::string domain = current_->DomainName();
  TUserExportDialog dialog(this, FromUtf8(current_->Caption()));
  // Cancelling, or accepting with no file name, ends the export with nothing written.
  if (dialog.exec() != QDialog::Accepted || dialog.FileName().isEmpty()) return;
  const std::string path = dialog.FileName().toLocal8Bit().toStdString();
  if (QFileInfo::exists(dialog.FileName()) && !Confirmations().Confirm(kOverwriteQuestion)) return;
  // Passwords go into the file only when asked for and confirmed.
  const bool with_passwords = dialog.WithPasswords();
  if (with_passwords && !Confirmations().Confirm(kPasswordsInClearQuestion)) return;
  std::string error;
  // A failed export reports its error text through the installed confirmations.
  if (!ExportDomainUsers(*drivers_, domain, path, with_passwords, error))
    Confirmations().Inform(error);
}

QString TShellWindow::WizardUnavailableText(const QString& caption) {
  return caption + ": this wizard is not available yet.";
}

QString TShellWindow::LanguageUnavailableText() {
  return "The Russian interface texts are not available yet: the interface stays in English.";
}

void TShellWindow::SetInterfaceLanguage(int language, std::function<void(int)> changed) {
  // Any stored value but 1 means English: -1 or 5 give 0. Setting the check mark emits no
  // triggered signal, so changed is not called here.
  language_ = language == 1 ? 1 : 0;
  language_changed_ = std::move(changed);
  language_actions_[static_cast<size_t>(language_)]->setChecked(true);
}

void TShellWindow::ChooseLanguage(int language) {
  // Choosing the language already in use does nothing; the callback hears about the new choice
  // before the message is shown.
  if (language == language_) return;
  language_ = language;
  if (language_changed_) language_changed_(language_);
  // The English texts are the only ones there are; the choice is kept for when the others come.
  if (language_ != 0) Confirmations().Inform(LanguageUnavailableText().toStdString());
}

QMenu* TShellWindow::Menu(const QString& title) const {
  // Matches the action text exactly, mnemonic included, so the title must be given as "&File", not
  // "File".
  for (QAction* action : menuBar()->actions())
    if (action->menu() != nullptr && action->text() == title) return action->menu();
  return nullptr;
}

QAction* TShellWindow::MenuAction(const QString& menu, const QString& text) const {
  QMenu* found = Menu(menu);
  if (found == nullptr) return nullptr;
  // Same exact matching for the item, as in MenuAction("&File", "E&xit").
  for (QAction* action : found->actions())
    if (action->text() == text) return action;
  return nullptr;
}

TShellWindow::~TShellWindow() {
  // The page goes before the navigator and the tree it refers to.
  delete page_;
}

QString TShellWindow::TitleLine() const {
  return title_->text();
}

void TShellWindow::SelectInTree(const TConfigNode* node) {
  // A counter rather than a flag, so nested calls keep the guard up until the outermost one ends.
  ++switching_;
  // A null or unknown node gives an invalid index, which clears the view's current item.
  const QModelIndex index = model_->IndexOf(node);
  tree_view_->setCurrentIndex(index);
  tree_view_->scrollTo(index);
  --switching_;
}

bool TShellWindow::SelectNode(const TConfigNode* node) {
  // The node already shown counts as success without asking the page.
  if (node == current_) return true;
  // When the page refuses to be left, the tree stays where it was.
  if (!SwitchTo(node, TSwitchCause::Tree)) return false;
  SelectInTree(node);
  return true;
}

// The navigator hands back nodes as untyped pointers; Contains checks the node is still in the
// tree before it is used.
bool TShellWindow::ShowNode(const void* node) {
  const auto* target = static_cast<const TConfigNode*>(node);
  // The history may remember the node of a domain deleted since.
  if (!tree_.Contains(target)) return false;
  if (!SwitchTo(target, TSwitchCause::History)) return false;
  SelectInTree(target);
  return true;
}

pages::TMadePage TShellWindow::MakePage(const TConfigNode& node) {
  // The factory's page is used only when it has a frame; otherwise a description page is built
  // instead.
  if (factory_) {
    pages::TMadePage made = factory_(node, page_area_);
    if (made.frame != nullptr) return made;
  }
  auto* page = new TQtDescriptionPage(page_area_);
  // Page kinds without description texts get the unavailable text instead.
  if (const TDescriptionPage* texts = DescriptionPage(node.Page())) {
    QStringList lines;
    for (const std::string& line : texts->top_lines) lines << FromUtf8(line);
    page->SetTopText(lines.join('\n'));
    for (const TDescriptionLabel& label : texts->labels)
      page->AddEntry(label.name, label.description);
    if (texts->test_button) {
      // The tester opens from a button below the texts and from the page's toolbar.
      const auto open_tester = [this] {
        if (rules_tester_) rules_tester_();
      };
      auto* test = new QPushButton(tr("&Test"), page->ClientPanel());
      test->setObjectName("btTest");
      // The enabled state is taken when the page is built; a rules tester set later does not
      // enable this button.
      test->setEnabled(static_cast<bool>(rules_tester_));
      connect(test, &QPushButton::clicked, this, open_tester);
      auto* grid = static_cast<QGridLayout*>(page->ClientPanel()->layout());
      // Appended on a new row below the entries already in the grid.
      grid->addWidget(test, grid->rowCount(), 0, Qt::AlignLeft);
      QToolBar* toolbar = page->PageActions().Toolbar();
      QAction* item = toolbar->addAction(style()->standardIcon(QStyle::SP_DialogApplyButton),
                                         tr("Test"), this, open_tester);
      item->setObjectName("tbiTest");
      item->setEnabled(static_cast<bool>(rules_tester_));
      toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      toolbar->setVisible(true);
    }
  } else {
    page->SetTopText(UnavailableText(node));
  }
  return page;
}

bool TShellWindow::SwitchTo(const TConfigNode* node, TSwitchCause cause) {
  // Refuses reentrant calls, such as a switch requested by something that runs while a page is
  // being built or deleted.
  if (switching_ > 0) return false;
  // A page that refuses to be left keeps everything as it is, history included.
  if (frame_ != nullptr && !frame_->CanLeave()) return false;
  ++switching_;
  const QString caption_before = windowTitle();
  // Leaving records the old node, the window caption, which is its path, and the frame's anchor
  // before current_ changes, so the history can come back to the same spot.
  navigator_.Leaving(cause, current_, caption_before.toStdU16String(),
                     frame_ != nullptr ? frame_->GetAnchor() : nullptr);
  QWidget* previous = page_;
  // The previous page's object lives until that page is gone.
  TRefHolder<TRefObject> previous_object = std::move(object_);
  current_ = node;
  page_ = nullptr;
  frame_ = nullptr;
  if (node != nullptr) {
    // The node's path, joined with backslashes, serves as both the window title and the title
    // line.
    const QString path = FromUtf8(node->Path("\\"));
    setWindowTitle(path);
    title_->setText(path);
    pages::TMadePage made = MakePage(*node);
    frame_ = made.frame;
    object_ = std::move(made.object);
    // The frame is also the page's widget, so page_ and frame_ stay in step.
    page_ = dynamic_cast<QWidget*>(frame_);
    frame_->SetHost(this);
    auto* layout = static_cast<QVBoxLayout*>(page_area_->layout());
    // Below the navigation and the title line, above the stretch and the buttons.
    layout->insertWidget(2, page_, 1);
    // The frame gets its object only after the page is in place; object_ keeps the object alive.
    frame_->SetObject(object_.get());
  } else {
    setWindowTitle("Configurator");
    title_->setText("Editor Name");
  }
  // The old page is deleted only after the new one is in place; previous_object is released when
  // this method returns.
  delete previous;
  export_users_->setEnabled(node != nullptr && node->Page() == TPageKind::kUsers);
  --switching_;
  // Called after the guard drops, so the history buttons and their menus show the step just
  // recorded.
  HistoryChanged();
  return true;
}

void TShellWindow::HistoryChanged() {
  back_->setEnabled(navigator_.CanBack());
  forward_->setEnabled(navigator_.CanForward());
  FillHistoryMenu(back_, navigator_.BackEntries(), navigator_);
  FillHistoryMenu(forward_, navigator_.ForwardEntries(), navigator_);
}

void TShellWindow::closeEvent(QCloseEvent* event) {
  // Exit and the window's close button both end here, and a page that refuses to be left keeps the
  // window open.
  if (frame_ != nullptr && !frame_->CanLeave()) {
    event->ignore();
    return;
  }
  event->accept();
}

void TShellWindow::GotoLink(std::u16string_view text) {
  // Links are followed only while a page is shown.
  if (current_ == nullptr) return;
  const std::optional<TUserLink> link = ParseUserLink(platform::WideToUtf8(text));
  if (!link) return;
  // The link's domain is converted with HostToAscii before the lookup; when no domain matches, or
  // the switch is refused, nothing more happens.
  const TConfigNode* node = tree_.FindDomain(HostToAscii(platform::Utf8ToWide(link->domain)));
  if (node == nullptr || !SwitchTo(node, TSwitchCause::Link)) return;
  SelectInTree(node);
  // The users page then selects that user.
  const TStringAnchor anchor(link->local_part);
  if (frame_ != nullptr) frame_->GotoAnchor(&anchor);
}

void TShellWindow::DomainsChanged() {
  // Ends the reset the caller began; a reset collapses the view, so the tree is expanded again.
  model_->Reset();
  tree_view_->expandAll();
  // Reselects the current node in the view without switching pages.
  SelectInTree(current_);
}

void TShellWindow::DomainAdded(TDomain* domain) {
  // A null domain is ignored before any reset begins, so BeginReset and Reset stay paired.
  if (domain == nullptr) return;
  // The reset begins before the tree changes, so the view lets go of its indexes, whose raw
  // pointers would otherwise outlive removed nodes.
  model_->BeginReset();
  tree_.AddDomain(domain->Name());
  DomainsChanged();
}

void TShellWindow::DomainDeleted(std::string_view name) {
  model_->BeginReset();
  tree_.RemoveDomain(std::string(name));
  DomainsChanged();
}

void TShellWindow::DomainRenamed(std::string_view old_name, std::string_view new_name) {
  model_->BeginReset();
  tree_.RenameDomain(std::string(old_name), std::string(new_name));
  DomainsChanged();
}

}  // namespace quillon::shell
