/*
 * Edits a list of DNS server addresses in a modal dialog and tests them on a background worker.
 * The rows_ model holds the addresses and results, and each edit returns the row to select before
 * the tree is rebuilt from it. A test hands the chosen addresses to the tester, and its reports
 * are queued back to this thread, where tested_rows_ maps them to list rows. While testing_ is
 * set, editing is disabled. Closing or destroying the dialog cancels the worker and waits for it.
 */
#include "pages/service_options/dns_list_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

namespace quillon::pages::service {
namespace {

struct TButtonInfo {
  const char* name;
  const char* caption;
};

// The dialog's buttons, named so that tests and the keyboard reach them alike.
constexpr TButtonInfo kButtons[] = {
    {"add", "&Add"},           {"replace", "&Replace"}, {"delete", "&Delete"},
    {"up", "Move &Up"},        {"down", "Move Do&wn"},  {"test", "&Test"},
    {"test_all", "Test A&ll"}, {"stop", "&Stop"},       {"close", "Close"},
};

}  // namespace

TDnsListDialog::TDnsListDialog(QWidget* parent, dns::TTesterOptions tester_options)
    : QDialog(parent),
      tester_options_(std::move(tester_options)),
      tester_(std::make_unique<dns::TDnsTester>(tester_options_)) {
  setWindowTitle(QStringLiteral("DNS List"));
  auto* layout = new QGridLayout(this);

  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("DNS Address"), QStringLiteral("Test result")});
  list_->setColumnWidth(0, 200);
  list_->setColumnWidth(1, 300);
  list_->setMinimumWidth(520);
  layout->addWidget(list_, 0, 0, 1, 2);

  auto* side = new QVBoxLayout;
  layout->addLayout(side, 0, 2, 2, 1);
  for (const TButtonInfo& info : kButtons) {
    auto* button = new QPushButton(QString::fromLatin1(info.caption), this);
    button->setObjectName(QString::fromLatin1(info.name));
    // With auto-default off, a focused button does not take over Enter, which stays with Close as
    // the default button.
    button->setAutoDefault(false);
    // The stretch pushes Close to the bottom of the button column.
    if (std::string_view(info.name) == "close") side->addStretch(1);
    side->addWidget(button);
  }
  Button("close")->setDefault(true);
  // Arrow glyphs replace the table captions but keep the same mnemonics.
  Button("up")->setText(QStringLiteral("\u2191 &Up"));
  Button("down")->setText(QStringLiteral("\u2193 Do&wn"));

  auto* label = new QLabel(QStringLiteral("DNS &address:"), this);
  address_ = new QLineEdit(this);
  label->setBuddy(address_);
  layout->addWidget(label, 1, 0);
  layout->addWidget(address_, 1, 1);

  // Each rows_ edit returns the row to select afterwards; Edit redraws the list and copies that
  // row's address into the edit, and a negative row leaves nothing selected.
  connect(Button("add"), &QPushButton::clicked, this,
          [this] { Edit(rows_.Add(address_->text().trimmed().toStdString())); });
  connect(Button("replace"), &QPushButton::clicked, this,
          [this] { Edit(rows_.Replace(Selected(), address_->text().trimmed().toStdString())); });
  connect(Button("delete"), &QPushButton::clicked, this,
          [this] { Edit(rows_.Delete(Selected())); });
  connect(Button("up"), &QPushButton::clicked, this, [this] { Edit(rows_.MoveUp(Selected())); });
  connect(Button("down"), &QPushButton::clicked, this,
          [this] { Edit(rows_.MoveDown(Selected())); });
  connect(Button("test"), &QPushButton::clicked, this, [this] { Test(false); });
  connect(Button("test_all"), &QPushButton::clicked, this, [this] { Test(true); });
  connect(Button("stop"), &QPushButton::clicked, this, [this] { tester_->Cancel(); });
  connect(Button("close"), &QPushButton::clicked, this, &QDialog::accept);
  // Picking a row copies its address into the edit, so Replace starts from the current value.
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
    const int row = Selected();
    if (row >= 0) address_->setText(QString::fromStdString(rows_.Rows()[row].address));
    UpdateButtons();
  });
  setTabOrder(list_, address_);
  UpdateButtons();
}

TDnsListDialog::~TDnsListDialog() {
  // The worker reports to this window: it ends before the window does.
  tester_->Cancel();
  tester_->Wait();
}

QPushButton* TDnsListDialog::Button(const char* name) const {
  return findChild<QPushButton*>(QString::fromLatin1(name));
}

void TDnsListDialog::Fill(const std::string& text) {
  rows_.Fill(text);
  // The first row is selected unless the filled list is empty.
  ShowRows(rows_.Rows().empty() ? -1 : 0);
  address_->clear();
  address_->setFocus();
}

void TDnsListDialog::ShowRows(int select) {
  // Blocking signals stops the clear and refill from firing the selection handler, which would
  // overwrite the address edit, so UpdateButtons is called explicitly at the end.
  const QSignalBlocker blocker(list_);
  list_->clear();
  for (const TDnsServerRow& row : rows_.Rows()) {
    new QTreeWidgetItem(list_,
                        {QString::fromStdString(row.address), QString::fromStdString(row.result)});
  }
  if (select >= 0 && select < list_->topLevelItemCount()) {
    list_->setCurrentItem(list_->topLevelItem(select));
  }
  UpdateButtons();
}

int TDnsListDialog::Selected() const {
  QTreeWidgetItem* item = list_->currentItem();
  // A current item can remain after its selection is cleared, so both conditions are required, and
  // -1 means no row.
  if (item == nullptr || !item->isSelected()) return -1;
  return list_->indexOfTopLevelItem(item);
}

void TDnsListDialog::Edit(int select) {
  ShowRows(select);
  if (select >= 0) address_->setText(QString::fromStdString(rows_.Rows()[select].address));
}

void TDnsListDialog::Test(bool all) {
  // A second test is ignored while one is running.
  if (testing_) return;
  // tested_rows_ maps the worker's report index to a list row; testing only row 3 gives {3}, so
  // report 0 updates row 3.
  tested_rows_.clear();
  if (all) {
    for (size_t row = 0; row < rows_.Rows().size(); ++row) tested_rows_.push_back(row);
  } else if (Selected() >= 0) {
    tested_rows_.push_back(static_cast<size_t>(Selected()));
  }
  if (tested_rows_.empty()) return;
  std::vector<std::string> addresses;
  for (size_t row : tested_rows_) addresses.push_back(rows_.Rows()[row].address);

  // The worker's reports come back to this thread in order.
  auto progress = [this](size_t index, const std::string& result) {
    QMetaObject::invokeMethod(
        this, [this, index, result] { ShowResult(index, result); }, Qt::QueuedConnection);
  };
  auto finished = [this] {
    QMetaObject::invokeMethod(
        this, [this] { TestFinished(); }, Qt::QueuedConnection);
  };
  testing_ = true;
  // If Start refuses, the dialog waits for the earlier worker and starts again once.
  if (!tester_->Start(addresses, progress, finished)) {
    tester_->Wait();  // the last test's worker was still on its way out
    tester_->Start(addresses, progress, finished);
  }
  // The busy cursor pushed here is popped exactly once by TestFinished.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  UpdateButtons();
}

void TDnsListDialog::ShowResult(size_t index, const std::string& result) {
  // Reports whose index lies past the tested rows are dropped.
  if (index >= tested_rows_.size()) return;
  const size_t row = tested_rows_[index];
  rows_.SetResult(row, result);
  if (QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(row))) {
    item->setText(1, QString::fromStdString(result));
  }
}

void TDnsListDialog::TestFinished() {
  // done() may call this before the queued finish call arrives, so the guard makes the second call
  // do nothing and keeps the cursor pushes and pops balanced.
  if (!testing_) return;
  testing_ = false;
  QApplication::restoreOverrideCursor();
  UpdateButtons();
}

void TDnsListDialog::UpdateButtons() {
  const int row = Selected();
  const int count = static_cast<int>(rows_.Rows().size());
  // The list does not change under a running test, whose results go to its rows.
  Button("add")->setEnabled(!testing_);
  Button("replace")->setEnabled(!testing_ && row >= 0);
  Button("delete")->setEnabled(!testing_ && row >= 0);
  Button("up")->setEnabled(!testing_ && row > 0);
  // With 4 rows, Down is enabled for rows 0 to 2 and Up for rows 1 to 3.
  Button("down")->setEnabled(!testing_ && row >= 0 && row < count - 1);
  Button("test")->setEnabled(!testing_ && row >= 0);
  Button("test_all")->setEnabled(!testing_ && count > 0);
  Button("stop")->setEnabled(testing_);
}

void TDnsListDialog::done(int result) {
  if (testing_) {
    tester_->Cancel();
    tester_->Wait();
    // Delivers any queued result and finish calls before the dialog closes, so the last results
    // still reach rows_.
    QCoreApplication::sendPostedEvents(this);
    TestFinished();
  }
  QDialog::done(result);
}

// The list comes back through Text() however the dialog was closed, because the exec result is not
// checked.
std::string EditDnsList(QWidget* parent, const std::string& text,
                        const dns::TTesterOptions& tester_options) {
  TDnsListDialog dialog(parent, tester_options);
  dialog.Fill(text);
  dialog.exec();
  return dialog.Text();
}

}  // namespace quillon::pages::service
