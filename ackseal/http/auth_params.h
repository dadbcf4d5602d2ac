#pragma once
// The parameter list of a Basic or Digest challenge: name=value items, values quoted or bare,
// separated by commas.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon::ackseal {

// Names in upper case with their values. A quoted value drops each backslash and keeps the
// character after it; a bare value ends at a comma. Parsing stops at the first character that
// fits no item; the items read so far are kept.
std::vector<std::pair<std::string, std::string>> ParseAuthParams(std::string_view text);

}  // namespace quillon::ackseal
