/*
 * Builds the pair of group lists and moves rows between them. Filling clears both lists and reads
 * the group set under a read operation, sending each group to the taken-in list or the left-out
 * list by what taken_in answers. Moving takes the selected rows from one list and adds them to the
 * other, resetting their rights unless asked to keep them. Reading back walks the taken-in list
 * and returns its groups ordered by number. Each row keeps its group number in column 0 under
 * kGroupRole and its rights as text in column 1, so the number survives the name-sorted display.
 */
#include "pages/mailboxes/group_lists.h"

#include <QTreeWidget>
#include <algorithm>

#include "editing/containers/packed_values.h"
#include "model/registry_sets.h"
#include "pages/mailboxes/qt_text.h"

namespace quillon::pages {
namespace {

// The group number is kept as item data rather than shown, so reading it back does not depend on
// the name or the sort order.
constexpr int kGroupRole = Qt::UserRole;

void AddRow(QTreeWidget* list, const QString& name, int32_t group, int32_t rights) {
  auto* item = new QTreeWidgetItem(list);
  item->setText(0, name);
  item->setData(0, kGroupRole, group);
  // A list without a rights column keeps them all the same, so a group moved back and forth
  // keeps what it had.
  item->setText(1, FromStored(AccessToText(static_cast<uint32_t>(rights))));
}

}  // namespace

QTreeWidget* MakeGroupList(QWidget* parent, const QStringList& columns) {
  auto* list = new QTreeWidget(parent);
  // At least two columns are always made, so column 1 exists for the rights text even when only
  // one header is given.
  list->setColumnCount(std::max<int>(2, static_cast<int>(columns.size())));
  list->setHeaderLabels(columns);
  // With a single header the rights column is hidden but still carries each row's rights text.
  if (columns.size() < 2) list->setColumnHidden(1, true);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSortingEnabled(true);
  list->sortByColumn(0, Qt::AscendingOrder);
  return list;
}

void FillGroupListsFrom(TDrivers& drivers, QTreeWidget* out, QTreeWidget* in,
                        const std::function<std::optional<int32_t>(int32_t group)>& taken_in) {
  out->clear();
  in->clear();
  TRefHolder<TGroups> groups(OpenGroups(drivers));
  // Without a group set both lists stay empty.
  if (!groups) return;
  TReadOperation read(*groups);
  groups->ForEach([&](TGroup& group) {
    const int32_t number = group.Number();
    const QString name = FromStored(group.Name());
    // Any value from taken_in, even rights of zero, places the group in the taken-in list; only an
    // empty optional leaves it out.
    if (const std::optional<int32_t> rights = taken_in(number)) {
      AddRow(in, name, number, *rights);
    } else {
      AddRow(out, name, number, 0);
    }
    return true;
  });
}

void MoveSelectedGroups(QTreeWidget* from, QTreeWidget* to, bool keep_rights) {
  // The selection is copied first, because taking items out changes the list.
  const QList<QTreeWidgetItem*> selected = from->selectedItems();
  for (QTreeWidgetItem* item : selected) {
    // The index is looked up per item, since each take shifts the positions of the rows after it.
    QTreeWidgetItem* moved = from->takeTopLevelItem(from->indexOfTopLevelItem(item));
    // Without keep_rights the rights text is reset to the form of zero rights.
    if (!keep_rights) moved->setText(1, FromStored(AccessToText(0)));
    // Deselected so the row does not arrive already selected in the target list.
    moved->setSelected(false);
    to->addTopLevelItem(moved);
  }
}

std::vector<TGroupAccess> GrantedGroups(const QTreeWidget* in) {
  std::vector<TGroupAccess> list;
  for (int i = 0; i < in->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = in->topLevelItem(i);
    list.push_back({item->data(0, kGroupRole).toInt(),
                    static_cast<int32_t>(TextToAccess(ToStored(item->text(1))))});
  }
  // Ordered by group number, not by the displayed name order: groups 7, 2, 5 come out as 2, 5, 7.
  std::sort(list.begin(), list.end(),
            [](const TGroupAccess& a, const TGroupAccess& b) { return a.group < b.group; });
  return list;
}

// Only the numbers of the taken-in groups, ascending, with their rights dropped.
std::vector<int32_t> GroupNumbers(const QTreeWidget* in) {
  std::vector<int32_t> numbers;
  for (const TGroupAccess& a : GrantedGroups(in)) numbers.push_back(a.group);
  return numbers;
}

}  // namespace quillon::pages
