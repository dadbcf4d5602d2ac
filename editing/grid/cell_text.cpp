/*
 * Builds the one-line text a grid cell shows and finds which comma-separated link lies under a
 * pixel position. CellDisplayText picks the wide or 8-bit value and folds it to one line through
 * OneLine. LinkAtX walks the elements left to right, asking the caller's measure for pixel widths
 * of text prefixes.
 */
#include "editing/grid/cell_text.h"

#include "editing/containers/sep_data_container.h"
#include "platform/codepage.h"

namespace quillon {

namespace {

bool IsLinkSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

}  // namespace

std::u16string CellDisplayText(const TSepDataContainer& item, int32_t key) {
  std::u16string wide = item.GetWide(key);
  // An empty wide value counts as absent, so a key holding only 8-bit text still shows.
  if (wide.empty()) wide = platform::AnsiToWide(item.GetStr(key));
  return OneLine(wide);
}

std::u16string OneLine(std::u16string_view text) {
  std::u16string line(text);
  for (char16_t& c : line) {
    if (c == u'\n')
      c = u' ';
    else if (c == u'\r')
      c = u',';
  }
  return line;
}

std::optional<TLinkSpan> LinkAtX(std::u16string_view text, int x, const TTextMeasure& measure) {
  if (x < 0) return std::nullopt;
  size_t element = 0;
  // Starts at each element in turn; the element after the last comma ends at the text's end.
  while (element <= text.size()) {
    size_t comma = text.find(u',', element);
    if (comma == std::u16string_view::npos) comma = text.size();
    size_t start = element;
    while (start < comma && IsLinkSpace(text[start])) ++start;
    // The right edge comes first: most links lie to the left of x and are passed over with one
    // measure each.
    const int right = measure(text.substr(0, comma));
    if (x < right) {
      // Example with 10 pixels per character: in "a, b", x = 25 passes "a" (right edge 10), then
      // falls in the second element before its start at "b" (measure of "a, " is 30), so no link.
      // x = 35 gives {3, 4, "b"}.
      if (start == comma || x < measure(text.substr(0, start))) return std::nullopt;
      size_t last = comma;
      while (last > start && IsLinkSpace(text[last - 1])) --last;
      return TLinkSpan{start, comma, std::u16string(text.substr(start, last - start))};
    }
    if (comma == text.size()) break;
    element = comma + 1;
  }
  return std::nullopt;
}

}  // namespace quillon
