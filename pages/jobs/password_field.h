#pragma once
// A stored password is never shown. After a load, its edit shows fourteen blanks when a password
// is stored and nothing otherwise; an edit still holding exactly the fourteen blanks keeps the
// stored password, any other text (the empty one too) becomes the new password. Rows keep the
// stored (encrypted) form only, so a clear password lives in the edit and nowhere else.

#include <QLineEdit>
#include <string>

namespace quillon::pages {

inline constexpr char kPasswordPlaceholder[] = "              ";

// A masked edit that takes no input method (no predictive text sees the password).
void PreparePasswordEdit(QLineEdit* edit);
// Shows the placeholder for a stored (encrypted) password, or nothing when it is empty.
void ShowStoredPassword(QLineEdit* edit, const std::string& stored);
// The stored form after the edit: the old one while the edit shows the placeholder, else the
// edit's text encrypted.
std::string StoredPasswordFrom(const QLineEdit* edit, const std::string& stored);

}  // namespace quillon::pages
