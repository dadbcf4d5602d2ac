/*
 * Splits the parameter text in one left-to-right pass over a single index. It skips blanks and
 * reads a token name up to '='. It then reads either a quoted value with backslash escapes, or a
 * bare value up to the next comma with trailing blanks trimmed, and steps over an optional comma.
 * An empty name, a name without '=' or an unclosed quote ends the loop, and the pairs read before
 * it are kept.
 */
#include "ackseal/http/auth_params.h"

#include "ackseal/http/reply_header.h"
#include "foundation/ascii_text.h"

namespace quillon::ackseal {
namespace {

bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseAuthParams(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> items;
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  while (i < text.size()) {
    const size_t name_start = i;
    while (i < text.size() && IsTokenChar(text[i])) ++i;
    // For example, a trailing "stale" with no '=' stops parsing here without adding an item.
    if (i == name_start || i >= text.size() || text[i] != '=') break;
    std::string name = UpperAscii(text.substr(name_start, i - name_start));
    ++i;
    std::string value;
    if (i < text.size() && text[i] == '"') {
      ++i;
      bool closed = false;
      while (i < text.size()) {
        char c = text[i++];
        if (c == '\\') {
          // A backslash as the last character leaves closed false, so the whole item is dropped.
          if (i >= text.size()) break;
          c = text[i++];
        } else if (c == '"') {
          closed = true;
          break;
        }
        value += c;
      }
      if (!closed) break;
    } else {
      const size_t value_start = i;
      while (i < text.size() && text[i] != ',') ++i;
      value = std::string(text.substr(value_start, i - value_start));
      while (!value.empty() && IsBlank(value.back())) value.pop_back();
    }
    items.emplace_back(std::move(name), std::move(value));
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i < text.size() && text[i] == ',') {
      ++i;
      while (i < text.size() && IsBlank(text[i])) ++i;
    }
  }
  return items;
}

}  // namespace quillon::ackseal
