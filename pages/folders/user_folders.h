#pragma once
// Opens the "Folders" window for a user, as the users page and the user editor do.

class QWidget;

namespace quillon {
class TFolders;
class TUser;
}  // namespace quillon

namespace quillon::pages {

// Shows the user's folder set modally, with the server's groups to share folders with.
void ShowUserFolders(TUser& user, TFolders& folders, QWidget* parent);

}  // namespace quillon::pages
