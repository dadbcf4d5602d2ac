#include "shell_qt/shell_window.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include "editing/frames/confirmation.h"
#include "editing/frames_qt/description_page.h"
#include "shell_qt/config_tree_model.h"

namespace quillon::shell {

namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text);
}

}  // namespace

QString UnavailableText(const TConfigNode& node) {
  const TPageInfo& page = PageInfo(node.Page());
  QString what = page.capability;
  if (node.Page() == TPageKind::kUsers) what = "Users of " + FromUtf8(node.Caption());
  return what + ": this page is not available yet.";
}

TShellWindow::TShellWindow(const TConfigTree& tree, std::function<void()> show_error_log,
                           QWidget* parent)
    : QMainWindow(parent), tree_(tree) {
  setWindowTitle("Configurator");
  setMinimumSize(700, 550);
  resize(kInitialWidth, kInitialHeight);

  QMenu* file = menuBar()->addMenu("&File");
  QAction* no_confirmations = file->addAction("No &confirmations");
  no_confirmations->setCheckable(true);
  connect(file, &QMenu::aboutToShow, this,
          [no_confirmations] { no_confirmations->setChecked(NoConfirmations()); });
  connect(no_confirmations, &QAction::toggled, this, [](bool on) { SetNoConfirmations(on); });
  QAction* error_log = file->addAction("Show Error Log");
  connect(error_log, &QAction::triggered, this, [show_error_log] {
    if (show_error_log) show_error_log();
  });
  file->addSeparator();
  QAction* exit = file->addAction("E&xit");
  exit->setShortcut(QKeySequence::Quit);
  connect(exit, &QAction::triggered, this, &QWidget::close);

  auto* splitter = new QSplitter(this);
  model_ = new TConfigTreeModel(tree_, this);
  tree_view_ = new QTreeView(splitter);
  tree_view_->setModel(model_);
  tree_view_->setHeaderHidden(true);
  tree_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_view_->setMinimumWidth(150);
  tree_view_->expandAll();
  tree_view_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  splitter->addWidget(tree_view_);

  page_area_ = new QWidget(splitter);
  auto* area_layout = new QVBoxLayout(page_area_);
  title_ = new QLabel("Editor Name", page_area_);
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  title_->setAlignment(Qt::AlignCenter);
  area_layout->addWidget(title_);
  splitter->addWidget(page_area_);
  splitter->setStretchFactor(1, 1);
  splitter->setChildrenCollapsible(false);
  setCentralWidget(splitter);

  connect(tree_view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { ShowPage(TConfigTreeModel::Node(current)); });
}

QString TShellWindow::TitleLine() const {
  return title_->text();
}

void TShellWindow::SelectNode(const TConfigNode* node) {
  const QModelIndex index = model_->IndexOf(node);
  tree_view_->setCurrentIndex(index);
  tree_view_->scrollTo(index);
  if (node != current_) ShowPage(node);
}

QWidget* TShellWindow::MakePage(const TConfigNode& node) {
  if (const TDescriptionPage* texts = DescriptionPage(node.Page())) {
    auto* page = new TQtDescriptionPage(page_area_);
    QStringList lines;
    for (const std::string& line : texts->top_lines) lines << FromUtf8(line);
    page->SetTopText(lines.join('\n'));
    for (const TDescriptionLabel& label : texts->labels)
      page->AddEntry(label.name, label.description);
    return page;
  }
  auto* page = new QWidget(page_area_);
  auto* layout = new QVBoxLayout(page);
  auto* text = new QLabel(UnavailableText(node), page);
  text->setObjectName("unavailable");
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  layout->addStretch(1);
  layout->addWidget(text);
  layout->addStretch(2);
  return page;
}

void TShellWindow::ShowPage(const TConfigNode* node) {
  if (node == current_) return;
  current_ = node;
  delete page_;
  page_ = nullptr;
  if (node == nullptr) {
    setWindowTitle("Configurator");
    title_->setText("Editor Name");
    return;
  }
  const QString path = FromUtf8(node->Path("\\"));
  setWindowTitle(path);
  title_->setText(path);
  page_ = MakePage(*node);
  static_cast<QVBoxLayout*>(page_area_->layout())->addWidget(page_, 1);
}

}  // namespace quillon::shell
