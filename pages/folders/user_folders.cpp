#include "pages/folders/user_folders.h"

#include "editing/frames/confirmation.h"
#include "model/folder.h"
#include "model/registry_sets.h"
#include "model/user.h"
#include "pages/folders/folders_dialog.h"

namespace quillon::pages {

void ShowUserFolders(TDrivers& drivers, TUser* user, QWidget* parent) {
  if (user == nullptr) return Confirmations().Inform("Cannot get user");
  TRefHolder<TFolders> folders(user->OpenFolders());
  if (!folders) return Confirmations().Inform("Cannot get folders");
  std::vector<TGroupName> groups;
  if (TRefHolder<TGroups> set(OpenGroups(drivers)); set) {
    TReadOperation read(*set);
    set->ForEach([&](TGroup& group) {
      groups.push_back({group.Number(), group.Name()});
      return true;
    });
  }
  TFoldersDialog dialog(folders.get(), std::move(groups), QString::fromStdString(user->Name()),
                        parent);
  dialog.exec();
}

}  // namespace quillon::pages
