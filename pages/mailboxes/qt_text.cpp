/*
 * Converts text between the records' 8-bit system code page form and Qt's UTF-16 strings, in both
 * directions.
 */
#include "pages/mailboxes/qt_text.h"

#include "platform/codepage.h"

namespace quillon::pages {

QString FromStored(std::string_view text) {
  return QString::fromStdU16String(platform::AnsiToWide(std::string(text)));
}

std::string ToStored(const QString& text) {
  return platform::WideToAnsi(text.toStdU16String());
}

}  // namespace quillon::pages
