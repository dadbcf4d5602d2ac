#pragma once
// The console's terminal speaks UTF-8; the server keeps 8-bit texts in the system's ANSI code page
// and folder names in their folder-name form. Every text crosses here on its way in or out.

#include <string>
#include <string_view>

namespace quillon::tellwinctl {

// A UTF-8 text in the ANSI code page. Raises TUsageError naming `what` when a character has no
// place in the code page, rather than storing a stand-in character.
std::string AnsiFromUtf8(std::string_view utf8, std::string_view what);
// An ANSI text for the terminal.
std::string Utf8FromAnsi(std::string_view ansi);

// A folder path as typed (UTF-8) in its stored form, and back.
std::string StoredFolderPath(std::string_view utf8);
std::string ShownFolderPath(std::string_view stored);

}  // namespace quillon::tellwinctl
