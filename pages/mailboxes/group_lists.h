#pragma once
// The two group lists of the "Permissions" and "Membership" tabs: the groups left out and the
// groups taken in, sorted by name, moved between the lists with "Add" and "Remove". A row
// carries its group number; on the permissions tab it also shows the group's rights as seven
// letters.

#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/field_codecs.h"

class QTreeWidget;
class QWidget;

namespace quillon {
class TDrivers;
}

namespace quillon::pages {

QTreeWidget* MakeGroupList(QWidget* parent, const QStringList& columns);

// Fills both lists from the group set: a group whose rights taken_in answers goes into in (with
// those rights), every other group into out (with no rights).
void FillGroupListsFrom(TDrivers& drivers, QTreeWidget* out, QTreeWidget* in,
                        const std::function<std::optional<int32_t>(int32_t group)>& taken_in);
void MoveSelectedGroups(QTreeWidget* from, QTreeWidget* to, bool keep_rights);
std::vector<TGroupAccess> GrantedGroups(const QTreeWidget* in);
std::vector<int32_t> GroupNumbers(const QTreeWidget* in);

}  // namespace quillon::pages
