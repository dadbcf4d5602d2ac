/*
 * Runs the message audit search page: the constructor builds the criteria, the buttons, a status
 * row and a result table over TAuditResultModel, and wires them together. StartSearch checks the
 * chosen criterion through AuditSearchRequest, clears the model and starts a TAuditSearch, and a
 * 50 ms timer then calls Poll. Poll moves the rows the search has gathered into the model, and
 * once the search stops running it ends it through Finish. StopSearch asks the search to stop and
 * finishes at once. A search still running after that waits in ending_ until Poll sees its thread
 * end. The copy commands turn the selected rows, in list order, into clipboard text.
 */
#include "pages/admin/audit_search_page.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <algorithm>

#include "editing/frames/confirmation.h"

namespace quillon::pages {

namespace {

// Period of the timer that calls Poll while a search runs or a stopped one is still ending.
constexpr int kPollInterval = 50;  // ms

// Converts with the explicit byte count, so the text needs no terminating zero.
QString Text(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Bytes(const QString& text) {
  return text.toUtf8().toStdString();
}

// When a copy yields empty text, the clipboard keeps what it held before.
void PutOnClipboard(const std::string& text) {
  if (!text.empty()) QApplication::clipboard()->setText(Text(text));
}

}  // namespace

// The table is flat: only the invisible root has rows, so any valid parent reports zero.
int TAuditResultModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TAuditResultModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kAuditColumnCount;
}

QVariant TAuditResultModel::data(const QModelIndex& index, int role) const {
  // An out-of-range row gives an empty value instead of reaching Row, whose at() would throw.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole) return Text(AuditCellText(Row(index.row()), index.column()));
  // Only the size column is right-aligned, so its numbers line up by their last digit.
  if (role == Qt::TextAlignmentRole && index.column() == kAuditSize)
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant TAuditResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
    return QString::fromLatin1(AuditColumn(section).caption);
  return QAbstractTableModel::headerData(section, orientation, role);
}

void TAuditResultModel::Append(std::vector<TAuditEntry> rows) {
  // An empty batch would give a last row below the first, which is not a valid range for
  // beginInsertRows.
  if (rows.empty()) return;
  const int first = rowCount();
  // With 5 rows listed and 3 arriving, rows 5 to 7 are announced before the vector grows, so views
  // add them without a reset.
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  for (TAuditEntry& row : rows) rows_.push_back(std::move(row));
  endInsertRows();
}

void TAuditResultModel::Clear() {
  // A reset rather than a row removal makes views drop every index and the selection at once.
  beginResetModel();
  rows_.clear();
  endResetModel();
}

TAuditSearchPage::TAuditSearchPage(TDrivers& drivers, QWidget* parent)
    : TQtPage(parent), drivers_(drivers) {
  auto* criteria = new QGroupBox(QStringLiteral("Search criteria"), this);
  auto* grid = new QGridLayout(criteria);
  id_box_ = new QCheckBox(QStringLiteral("&ID"), criteria);
  from_box_ = new QCheckBox(QStringLiteral("&From"), criteria);
  to_box_ = new QCheckBox(QStringLiteral("&To"), criteria);
  id_edit_ = new QLineEdit(criteria);
  id_edit_->setMaxLength(16);
  id_edit_->setPlaceholderText(QStringLiteral("16 hexadecimal digits"));
  from_edit_ = new QLineEdit(criteria);
  to_edit_ = new QLineEdit(criteria);
  QCheckBox* boxes[] = {id_box_, from_box_, to_box_};
  QLineEdit* edits[] = {id_edit_, from_edit_, to_edit_};
  for (int i = 0; i < 3; ++i) {
    grid->addWidget(boxes[i], i, 0);
    grid->addWidget(edits[i], i, 1);
    // At most one criterion is used: checking one clears the others.
    QObject::connect(boxes[i], &QCheckBox::clicked, this, [this, i](bool checked) {
      // A click that unchecks a box leaves all three unchecked, and StartSearch then does nothing.
      QCheckBox* all[] = {id_box_, from_box_, to_box_};
      if (checked) {
        for (int other = 0; other < 3; ++other)
          if (other != i) all[other]->setChecked(false);
      }
    });
  }
  // This is set in code, so the clicked handler does not run; From is the criterion when the page
  // opens.
  from_box_->setChecked(true);
  grid->setColumnStretch(1, 1);

  search_button_ = new QPushButton(QStringLiteral("&Search"), criteria);
  search_button_->setDefault(true);
  stop_button_ = new QPushButton(QStringLiteral("St&op"), criteria);
  stop_button_->setEnabled(false);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(search_button_);
  buttons->addWidget(stop_button_);
  buttons->addStretch(1);
  // The button column spans the three criterion rows.
  grid->addLayout(buttons, 0, 2, 3, 1);
  QObject::connect(search_button_, &QPushButton::clicked, this, [this] { StartSearch(); });
  QObject::connect(stop_button_, &QPushButton::clicked, this, [this] { StopSearch(); });
  for (QLineEdit* edit : edits) {
    // Return in any edit searches with whichever box is checked, which need not be that edit's
    // own.
    QObject::connect(edit, &QLineEdit::returnPressed, this, [this] { StartSearch(); });
  }

  auto* status_row = new QHBoxLayout;
  status_ = new QLabel(this);
  progress_ = new QProgressBar(this);
  // A range of 0 to 0 makes the bar a busy indicator, because the search has no known total.
  progress_->setRange(0, 0);
  progress_->setMaximumWidth(160);
  progress_->setTextVisible(false);
  progress_->setVisible(false);
  status_row->addWidget(status_, 1);
  status_row->addWidget(progress_);

  results_ = new QTableView(this);
  results_->setModel(&model_);
  results_->setSelectionBehavior(QAbstractItemView::SelectRows);
  results_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  results_->verticalHeader()->setVisible(false);
  // The row height is the font height plus 6 pixels.
  results_->verticalHeader()->setDefaultSectionSize(results_->fontMetrics().height() + 6);
  results_->setWordWrap(false);
  results_->setMinimumHeight(260);
  results_->setAlternatingRowColors(true);
  for (int column = 0; column < kAuditColumnCount; ++column)
    results_->setColumnWidth(column, AuditColumn(column).width);
  // The table's own actions, in the order added, form its context menu.
  results_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto add_action = [this](const QString& caption, auto run) {
    auto* action = new QAction(caption, results_);
    QObject::connect(action, &QAction::triggered, this, run);
    results_->addAction(action);
    return action;
  };
  add_action(QStringLiteral("Copy \"&ID\""), [this] { CopyColumn(kAuditId); });
  add_action(QStringLiteral("Copy \"&From\""), [this] { CopyColumn(kAuditFrom); });
  add_action(QStringLiteral("Copy \"&To\""), [this] { CopyColumn(kAuditTo); });
  QAction* copy_all = add_action(QStringLiteral("Copy &all data"), [this] { CopyAllData(); });
  copy_all->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
  // The shortcuts act only while the table has focus, so Ctrl+C in a criterion edit still copies
  // that edit's text.
  copy_all->setShortcutContext(Qt::WidgetShortcut);
  auto* separator = new QAction(results_);
  separator->setSeparator(true);
  results_->addAction(separator);
  add_action(QStringLiteral("Copy as &reading report"), [this] { CopyReadingReport(); });
  QAction* select_all = add_action(QStringLiteral("Select all"), [this] { results_->selectAll(); });
  select_all->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  select_all->setShortcutContext(Qt::WidgetShortcut);
  select_all->setVisible(false);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(8, 8, 8, 8);
  body->addWidget(criteria);
  body->addLayout(status_row);
  body->addWidget(results_, 1);
  PageLayout()->addLayout(body, 1);
  setTabOrder(id_box_, id_edit_);
  setTabOrder(id_edit_, from_box_);
  setTabOrder(from_box_, from_edit_);
  setTabOrder(from_edit_, to_box_);
  setTabOrder(to_box_, to_edit_);
  setTabOrder(to_edit_, search_button_);
  setTabOrder(search_button_, stop_button_);
  setTabOrder(stop_button_, results_);

  // The timer is only set up here; StartSearch and Finish start it.
  timer_.setInterval(kPollInterval);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
}

TAuditSearchPage::~TAuditSearchPage() {
  // The searches still running end after their request in flight; their sets must be gone
  // before the connection is.
  timer_.stop();
  // Each search is only asked to stop here; the members that own them are destroyed after this
  // body.
  if (search_) search_->Stop();
  for (auto& ending : ending_) ending->Stop();
}

void TAuditSearchPage::StartSearch() {
  TAuditCriterion criterion;
  QLineEdit* edit;
  // The first checked box decides the criterion, and the click handler keeps at most one checked.
  if (id_box_->isChecked()) {
    criterion = TAuditCriterion::kId;
    edit = id_edit_;
  } else if (from_box_->isChecked()) {
    criterion = TAuditCriterion::kFrom;
    edit = from_edit_;
  } else if (to_box_->isChecked()) {
    criterion = TAuditCriterion::kTo;
    edit = to_edit_;
  } else {
    return;
  }
  std::optional<std::vector<uint8_t>> request = AuditSearchRequest(criterion, Bytes(edit->text()));
  // An unusable value is reported and selected in its edit for retyping, and the running search
  // and the list stay as they were.
  if (!request) {
    Confirmations().Inform(kInvalidMessageId);
    edit->setFocus();
    edit->selectAll();
    return;
  }
  // A running search is stopped first, so its last rows are taken and it moves to ending_ before
  // the list is cleared and search_ is replaced.
  if (search_) StopSearch();
  model_.Clear();
  search_ = std::make_unique<TAuditSearch>(drivers_, std::move(*request), criterion);
  search_->Start();
  search_button_->setEnabled(false);
  stop_button_->setEnabled(true);
  progress_->setVisible(true);
  // The status reads, for example, "Searching... 0 messages found".
  ShowCount("Searching...");
  timer_.start();
}

void TAuditSearchPage::StopSearch() {
  if (!search_) return;
  search_->Stop();
  model_.Append(search_->TakeRows());
  Finish("Search stopped:");
}

void TAuditSearchPage::Poll() {
  if (search_) {
    // Read the flag first: the rows taken afterwards are then the last ones.
    const bool ended = !search_->Running();
    model_.Append(search_->TakeRows());
    if (ended) {
      // A failed search shows the open-failure message in place of a count.
      Finish(search_->Failed() ? nullptr : "Search finished:");
    } else {
      ShowCount("Searching...");
    }
  }
  // Stopped searches whose thread has ended are freed here. The timer stops only when there is no
  // current search and every ending one is gone.
  ending_.erase(std::remove_if(ending_.begin(), ending_.end(),
                               [](const auto& ending) { return !ending->Running(); }),
                ending_.end());
  if (!search_ && ending_.empty()) timer_.stop();
}

void TAuditSearchPage::Finish(const char* outcome) {
  // A null outcome marks a failed search.
  if (outcome == nullptr) {
    status_->setText(QStringLiteral("The message audit could not be opened."));
  } else {
    ShowCount(outcome);
  }
  // search_ must be set, and both callers check it. A search still running is moved to ending_ so
  // that it outlives its request, and the reset after the move does nothing.
  if (search_->Running()) ending_.push_back(std::move(search_));
  search_.reset();
  progress_->setVisible(false);
  search_button_->setEnabled(true);
  stop_button_->setEnabled(false);
  // The timer keeps running for ending searches even when no search is current.
  if (!ending_.empty()) timer_.start();
}

void TAuditSearchPage::ShowCount(const char* outcome) {
  // With the outcome "Search stopped:" and one row, the status reads "Search stopped: 1 message
  // found".
  const int count = model_.rowCount();
  status_->setText(
      QStringLiteral("%1 %2 %3")
          .arg(QString::fromLatin1(outcome))
          .arg(count)
          .arg(count == 1 ? QStringLiteral("message found") : QStringLiteral("messages found")));
}

std::vector<TAuditEntry> TAuditSearchPage::SelectedRows() const {
  std::vector<TAuditEntry> rows;
  QModelIndexList selected = results_->selectionModel()->selectedRows();
  // The rows come in the order they were selected, so they are sorted to make the copies follow
  // the table.
  std::sort(selected.begin(), selected.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& index : selected) rows.push_back(model_.Row(index.row()));
  return rows;
}

void TAuditSearchPage::CopyColumn(int column) {
  PutOnClipboard(CopyAuditColumn(SelectedRows(), column));
}

void TAuditSearchPage::CopyAllData() {
  PutOnClipboard(CopyAuditRows(SelectedRows()));
}

void TAuditSearchPage::CopyReadingReport() {
  PutOnClipboard(AuditReadingReport(SelectedRows()));
}

}  // namespace quillon::pages
