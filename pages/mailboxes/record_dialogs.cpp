/*
 * Lists the domains, and on demand their users, in a lazily filled tree from which exactly one
 * node at the requested depth can be picked, and collects per-name "delete content" answers for
 * pending deletions. Each node carries its stored path and its depth in item data roles;
 * expandable domains get one placeholder child that Expand swaps for the real users the first time
 * the node opens. The Ok button, double-click and Chosen all apply the same rule: one selected
 * node whose depth equals the dialog's depth. TakeDeletions drains the caller's list of deleted
 * names and asks through the injected asker or the built-in dialog.
 */
#include "pages/mailboxes/record_dialogs.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "drivers/driver_registry.h"
#include "editing/containers/name_coding.h"
#include "model/registry_sets.h"
#include "model/user.h"
#include "pages/mailboxes/qt_text.h"

namespace quillon::pages {
namespace {

// Stored name ("domain" or "user@domain") used by Chosen as the result.
constexpr int kPathRole = Qt::UserRole;
// 1 for a domain node, 2 for a user node; compared with depth_ to decide what may be picked.
constexpr int kDepthRole = Qt::UserRole + 1;
// A child standing for what is read when its parent is expanded.
constexpr int kPlaceholderRole = Qt::UserRole + 2;

QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, QTreeWidget* tree, const QString& caption,
                         const std::string& path, int depth, bool expandable) {
  // With a parent the node becomes its child, otherwise a top-level item of tree.
  auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  item->setText(0, caption);
  item->setData(0, kPathRole, QString::fromStdString(path));
  item->setData(0, kDepthRole, depth);
  if (expandable) {
    // The placeholder makes Qt draw an expand arrow before any users are read; Expand recognises
    // it by this role.
    auto* placeholder = new QTreeWidgetItem(item);
    placeholder->setData(0, kPlaceholderRole, true);
  }
  return item;
}

}  // namespace

TFullTreeDialog::TFullTreeDialog(TDrivers& drivers, int depth, QWidget* parent)
    : QDialog(parent), drivers_(drivers), depth_(depth) {
  setWindowTitle(QStringLiteral("Full Tree"));
  auto* layout = new QVBoxLayout(this);
  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  layout->addWidget(tree_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setEnabled(false);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Expand(item); });
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) {
    if (ok_->isEnabled()) accept();
  });
  resize(320, 400);

  // When the domains set cannot be opened the dialog shows an empty tree and Ok stays disabled.
  TRefHolder<TDomains> domains(OpenDomains(drivers_));
  if (!domains) return;
  TReadOperation read(*domains);
  domains->ForEach([&](TDomain& domain) {
    const std::string name = domain.Name();
    // Caption is the Unicode display form, while the path keeps the stored name. Domains get a
    // placeholder only when users can be picked (depth_ above 1).
    AddNode(nullptr, tree_, FromWide(HostToUnicode(name)), name, 1, depth_ > 1);
    return true;
  });
  tree_->sortItems(0, Qt::AscendingOrder);
}

void TFullTreeDialog::Expand(QTreeWidgetItem* item) {
  // Acts only on the first expansion: afterwards the placeholder is gone, so re-expanding, or
  // expanding a domain that had no users, does nothing.
  if (item->childCount() != 1 || !item->child(0)->data(0, kPlaceholderRole).toBool()) return;
  delete item->takeChild(0);
  // Only domain nodes load children; user nodes are leaves.
  if (item->data(0, kDepthRole).toInt() != 1) return;
  const std::string domain_name = item->data(0, kPathRole).toString().toStdString();
  TRefHolder<TDomains> domains(OpenDomains(drivers_));
  if (!domains) return;
  TRefHolder<TDomain> domain;
  {
    TReadOperation read(*domains);
    domain.reset(domains->Find(domain_name));
  }
  if (!domain) return;
  TRefHolder<TUsers> users(domain->OpenUsers());
  if (!users) return;
  TReadOperation read(*users);
  users->ForEach([&](TUser& user) {
    const std::string name = user.Name();
    AddNode(item, nullptr, FromWide(HostToUnicode(name)), name + "@" + domain_name, 2, false);
    return true;
  });
  item->sortChildren(0, Qt::AscendingOrder);
}

void TFullTreeDialog::SelectionChanged() {
  const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
  // For example, with depth_ 2 a selected domain leaves Ok disabled and a selected user enables
  // it.
  ok_->setEnabled(selected.size() == 1 && selected.front()->data(0, kDepthRole).toInt() == depth_);
}

std::optional<std::string> TFullTreeDialog::Chosen() const {
  const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
  // Repeats the Ok rule so an invalid selection answers none rather than a wrong path.
  if (selected.size() != 1 || selected.front()->data(0, kDepthRole).toInt() != depth_) return {};
  return selected.front()->data(0, kPathRole).toString().toStdString();
}

std::optional<std::string> PickRecord(TDrivers& drivers, int depth, QWidget* parent) {
  TFullTreeDialog dialog(drivers, depth, parent);
  // Cancel answers none; on accept Chosen still applies its own check.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.Chosen();
}

std::optional<std::vector<bool>> AskDeleteContent(const std::vector<std::u16string>& names,
                                                  QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Delete content"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QTreeWidget(&dialog);
  list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Del Content")});
  list->setRootIsDecorated(false);
  list->header()->resizeSection(0, 180);
  list->header()->resizeSection(1, 130);
  for (const std::u16string& name : names) {
    auto* row = new QTreeWidgetItem(list);
    row->setText(0, FromWide(name));
    row->setCheckState(1, Qt::Unchecked);
  }
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.resize(360, 260);
  if (dialog.exec() != QDialog::Accepted) return {};
  // Rows were added in the order of names and the list is not sorted, so the i-th answer belongs
  // to the i-th name.
  std::vector<bool> checked;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    checked.push_back(list->topLevelItem(i)->checkState(1) == Qt::Checked);
  return checked;
}

TDeletions TakeDeletions(std::vector<std::string>& deleted, const TDeleteContentAsker& ask,
                         QWidget* parent) {
  TDeletions deletions;
  // After the move the caller's vector is cleared so it is surely empty, ready to collect the next
  // deletions.
  deletions.names = std::move(deleted);
  deleted.clear();
  // Nothing deleted: no dialog, and with_content stays empty, so WithContent is false for every
  // index.
  if (deletions.names.empty()) return deletions;
  std::vector<std::u16string> shown;
  for (const std::string& name : deletions.names) shown.push_back(HostToUnicode(name));
  // The asker sees the Unicode forms; deletions.names keeps the stored forms in the same order.
  deletions.with_content = ask ? ask(shown) : AskDeleteContent(shown, parent);
  return deletions;
}

}  // namespace quillon::pages
