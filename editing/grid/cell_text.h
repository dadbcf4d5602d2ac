#pragma once
// What a text cell shows, and the links of a link cell.
//
// A cell shows the wide text of its key when that is not empty, else the 8-bit text (through the
// system code page), on one line: line feeds become blanks and carriage returns commas, so a
// two-line "a CR LF b" reads "a, b".
//
// A link cell's shown text is a comma-separated list; each element (without its leading blanks,
// tabs and line breaks) is a link. Finding the one under the pointer measures the shown text up to
// each element's start and end with the view's text measure, so it works for any font and scale.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

class TSepDataContainer;

// The shown form of a key's value.
std::u16string CellDisplayText(const TSepDataContainer& item, int32_t key);
// Line feeds to blanks, carriage returns to commas.
std::u16string OneLine(std::u16string_view text);

// The width in pixels of a text as the view draws it.
using TTextMeasure = std::function<int(std::u16string_view text)>;

// A link inside a shown text: [start, end) in characters, and its text trimmed of blanks and line
// breaks at both ends.
struct TLinkSpan {
  size_t start = 0;
  size_t end = 0;
  std::u16string text;
  bool operator==(const TLinkSpan&) const = default;
};

// The element of text under x (pixels from where the text starts). The span runs from the
// element's first character after its leading blanks to the comma that ends it (or the text's
// end); x before that start, on a comma, or past the end is under no link.
std::optional<TLinkSpan> LinkAtX(std::u16string_view text, int x, const TTextMeasure& measure);

}  // namespace quillon
