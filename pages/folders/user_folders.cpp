/*
 * Collects the server's groups as number and name pairs, then shows the folders dialog modally for
 * the user's folder set. When the folders' drivers are no TDrivers or no group set opens, the
 * dialog gets no groups.
 */
#include "pages/folders/user_folders.h"

#include "drivers/driver_registry.h"
#include "model/folder.h"
#include "model/registry_sets.h"
#include "model/user.h"
#include "pages/folders/folders_dialog.h"

namespace quillon::pages {

void ShowUserFolders(TUser& user, TFolders& folders, QWidget* parent) {
  std::vector<TGroupName> groups;
  auto* drivers = dynamic_cast<TDrivers*>(folders.Drivers());
  if (TRefHolder<TGroups> set(drivers ? OpenGroups(*drivers) : nullptr); set) {
    // The read operation stays open for the whole walk over the set.
    TReadOperation read(*set);
    set->ForEach([&](TGroup& group) {
      groups.push_back({group.Number(), group.Name()});
      return true;
    });
  }
  TFoldersDialog dialog(&folders, std::move(groups), QString::fromStdString(user.Name()), parent);
  dialog.exec();
}

}  // namespace quillon::pages
