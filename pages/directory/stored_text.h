#pragma once
// Texts as the store keeps them (8-bit, in the system code page) and as the controls show them.

#include <QString>
#include <string>

#include "platform/codepage.h"

namespace quillon::pages {

inline QString FromStored(const std::string& text) {
  return QString::fromStdU16String(platform::AnsiToWide(text));
}

inline std::string ToStored(const QString& text) {
  return platform::WideToAnsi(text.toStdU16String());
}

}  // namespace quillon::pages
