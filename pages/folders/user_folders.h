#pragma once
// Opens the "Folders" window for a user, as the users page and the user editor do.

class QWidget;

namespace quillon {
class TDrivers;
class TUser;
}  // namespace quillon

namespace quillon::pages {

// Shows the user's folders modally. Tells the administrator "Cannot get user" for a missing
// user and "Cannot get folders" when the folder set cannot be opened.
void ShowUserFolders(TDrivers& drivers, TUser* user, QWidget* parent);

}  // namespace quillon::pages
