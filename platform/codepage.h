#pragma once
// The "system ANSI code page": the one 8-bit character set of every 8-bit text the system keeps.
// It is a setting (default windows-1252); conversions go through iconv.

#include <string>
#include <string_view>

namespace quillon::platform {

// The current code page's iconv name, "WINDOWS-1252" unless changed.
std::string AnsiCodePage();
// Changes the code page for the whole process. Throws PlatformError when iconv does not know it.
void SetAnsiCodePage(const std::string& name);

// UTF-16 to the code page; characters it lacks become default_char.
std::string WideToAnsi(std::u16string_view text, char default_char = '?');
// The code page to UTF-16; bytes that are not characters of the page become U+FFFD.
std::u16string AnsiToWide(std::string_view text);

// UTF-16 and UTF-8. Unpaired surrogates become U+FFFD, and so does each invalid UTF-8 sequence
// (overlong forms, encoded surrogates and values above U+10FFFF included).
std::string WideToUtf8(std::u16string_view text);
std::u16string Utf8ToWide(std::string_view text);

}  // namespace quillon::platform
