/*
 * Moves a password between a masked edit and its stored encrypted form: a stored password shows
 * only as the placeholder, and text other than the placeholder is encrypted when read back.
 */
#include "pages/jobs/password_field.h"

#include "foundation/password_encoding.h"
#include "platform/codepage.h"

namespace quillon::pages {

void PreparePasswordEdit(QLineEdit* edit) {
  edit->setEchoMode(QLineEdit::Password);
  edit->setAttribute(Qt::WA_InputMethodEnabled, false);
}

void ShowStoredPassword(QLineEdit* edit, const std::string& stored) {
  edit->setText(stored.empty() ? QString() : QString::fromLatin1(kPasswordPlaceholder));
}

std::string StoredPasswordFrom(const QLineEdit* edit, const std::string& stored) {
  const QString text = edit->text();
  if (text == QLatin1String(kPasswordPlaceholder)) return stored;
  if (text.isEmpty()) return {};
  std::string clear = platform::WideToAnsi(text.toStdU16String());
  std::string encrypted = EncryptPassword(clear);
  // Blanks the clear copy once it has been encrypted, so this buffer does not keep the password
  // after it is returned.
  clear.assign(clear.size(), '\0');
  return encrypted;
}

}  // namespace quillon::pages
