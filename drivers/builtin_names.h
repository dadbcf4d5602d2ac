#pragma once
// Upper-casing of names in the system's ANSI code page, as the server compares and hashes them:
// data-set identifiers are kept upper-cased, and administrator names compare upper-cased.

#include <string>
#include <string_view>

namespace quillon {

// Every letter of the code page that has a capital in the same code page is replaced by it;
// other bytes stay.
std::string UpperName(std::string_view text);

// UpperName(a) == UpperName(b).
bool SameNameNoCase(std::string_view a, std::string_view b);

}  // namespace quillon
