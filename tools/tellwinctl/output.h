#pragma once
// What the console prints: tables whose column widths come from the data, the fields of one
// record, and the same in JSON.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::tellwinctl {

enum class TCellKind { kText, kNumber, kBool, kNull };

// One value in UTF-8, with the JSON kind it is written as. A null shows as "-" in tables.
struct TCell {
  std::string text;
  TCellKind kind = TCellKind::kText;

  static TCell Text(std::string text) { return {std::move(text), TCellKind::kText}; }
  static TCell Number(int64_t value) { return {std::to_string(value), TCellKind::kNumber}; }
  static TCell Bool(bool value) { return {value ? "yes" : "no", TCellKind::kBool}; }
  static TCell Null() { return {"-", TCellKind::kNull}; }
};

using TRow = std::vector<TCell>;

// The text on one line: CR, LF, TAB and other control characters written as C escapes (a
// backslash stays as it is, since the server's paths are full of them).
std::string InlineText(std::string_view text);
// The width of a UTF-8 text on a terminal, counted in characters.
size_t DisplayWidth(std::string_view text);

// A header line of the column names in capitals, then one line per row; columns are two blanks
// apart and as wide as their widest entry; a column of numbers only is aligned to the right.
// Trailing blanks are left off.
void WriteTable(std::ostream& out, const std::vector<std::string>& columns,
                const std::vector<TRow>& rows);

// One line per field: the name, padded to the longest name, and the value; the lines of a
// multi-line value after the first are indented to the value's column.
void WriteDetails(std::ostream& out, const std::vector<std::string>& names, const TRow& cells);

// A JSON string literal (quotes included); invalid UTF-8 becomes U+FFFD.
std::string JsonString(std::string_view utf8);
// A JSON value of the cell's kind.
std::string JsonValue(const TCell& cell);
// {"name": value, ...} on one line per member.
void WriteJsonObject(std::ostream& out, const std::vector<std::string>& names, const TRow& cells,
                     int indent = 0);
// An array of such objects.
void WriteJsonArray(std::ostream& out, const std::vector<std::string>& names,
                    const std::vector<TRow>& rows);

}  // namespace quillon::tellwinctl
