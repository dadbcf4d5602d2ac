#pragma once
// Texts between the forms the records keep (8-bit, system code page; wide) and Qt's.

#include <QString>
#include <string>
#include <string_view>

namespace quillon::pages {

QString FromStored(std::string_view text);
std::string ToStored(const QString& text);
inline QString FromWide(const std::u16string& text) {
  return QString::fromStdU16String(text);
}
inline std::u16string ToWide(const QString& text) {
  return text.toStdU16String();
}

}  // namespace quillon::pages
