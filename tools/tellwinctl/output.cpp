/*
 * Formats values for the terminal and as JSON. WriteTable and WriteDetails escape text with
 * InlineText and then measure it with DisplayWidth, so the widths fit what is printed. JsonValue
 * and the JSON writers turn each TCell into a literal chosen by its kind. The helpers in the
 * unnamed namespace pad text, split lines and test for ASCII for these writers.
 */
#include "tools/tellwinctl/output.h"

#include <algorithm>
#include <cstdio>

#include "foundation/ascii_text.h"
#include "platform/codepage.h"

namespace quillon::tellwinctl {

namespace {

// Padding is counted in characters, not bytes, and text already as wide as width gets none. With
// right set, the blanks go before the text.
void WritePadded(std::string& line, std::string_view text, size_t width, bool right) {
  const size_t shown = DisplayWidth(text);
  const size_t pad = width > shown ? width - shown : 0;
  if (right) line.append(pad, ' ');
  line += text;
  if (!right) line.append(pad, ' ');
}

// Splits at LF and drops one CR before it. The end of the text also ends a line, so "" gives one
// empty line and "a\n" gives "a" and "".
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      std::string_view line = text.substr(start, i - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines.emplace_back(line);
      start = i + 1;
    }
  }
  return lines;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string InlineText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          // Room for "\x", two hex digits and the terminating zero; byte 0x01, for example,
          // becomes "\x01".
          char escape[5];
          std::snprintf(escape, sizeof escape, "\\x%02X", byte);
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out;
}

size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (char c : text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). Example: "é" is C3 A9,
    // and A9 & C0 is 0x80, so only C3 counts and the width is 1.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

void WriteTable(std::ostream& out, const std::vector<std::string>& columns,
                const std::vector<TRow>& rows) {
  std::vector<size_t> widths(columns.size());
  std::vector<bool> numeric(columns.size(), true);
  std::vector<std::vector<std::string>> shown(rows.size());
  for (size_t c = 0; c < columns.size(); ++c) widths[c] = DisplayWidth(columns[c]);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < columns.size(); ++c) {
      // A row shorter than the columns gets a default cell, which is empty text and so also makes
      // that column left-aligned.
      const TCell& cell = c < rows[r].size() ? rows[r][c] : TCell{};
      shown[r].push_back(InlineText(cell.text));
      widths[c] = std::max(widths[c], DisplayWidth(shown[r].back()));
      // Only numbers and nulls keep a column numeric.
      if (cell.kind != TCellKind::kNumber && cell.kind != TCellKind::kNull) numeric[c] = false;
    }
  }
  // A column without a single number is a text column.
  for (size_t c = 0; c < columns.size(); ++c) {
    // A column of nulls alone would still be marked numeric, so this pass makes it a text column.
    // Numbers mixed with "-" nulls stay aligned to the right.
    const bool any_number = std::any_of(rows.begin(), rows.end(), [&](const TRow& row) {
      return c < row.size() && row[c].kind == TCellKind::kNumber;
    });
    if (!any_number) numeric[c] = false;
  }

  auto write_line = [&](const std::vector<std::string>& texts) {
    std::string line;
    for (size_t c = 0; c < columns.size(); ++c) {
      if (c > 0) line += "  ";
      WritePadded(line, texts[c], widths[c], numeric[c]);
    }
    line.resize(TrimRight(line, " ").size());
    out << line << '\n';
  };
  std::vector<std::string> header;
  for (const std::string& name : columns) header.push_back(UpperAscii(name));
  write_line(header);
  for (const auto& texts : shown) write_line(texts);
}

void WriteDetails(std::ostream& out, const std::vector<std::string>& names, const TRow& cells) {
  size_t width = 0;
  for (const std::string& name : names) width = std::max(width, DisplayWidth(name));
  for (size_t i = 0; i < names.size(); ++i) {
    // A name with no cell prints with an empty value. Example: the names "date" and "subject" give
    // a width of 7, and a date value "a\nb" prints "date     a" and then "         b".
    const std::string_view value = i < cells.size() ? std::string_view(cells[i].text) : "";
    const std::vector<std::string> lines = SplitLines(value);
    for (size_t l = 0; l < lines.size(); ++l) {
      std::string line;
      WritePadded(line, l == 0 ? std::string_view(names[i]) : std::string_view(), width, false);
      line += "  ";
      line += InlineText(lines[l]);
      line.resize(TrimRight(line, " ").size());
      out << line << '\n';
    }
  }
}

std::string JsonString(std::string_view utf8) {
  std::string clean;
  // Pure ASCII is copied as it is; any other text goes through the wide-character round trip
  // first.
  if (IsAscii(utf8)) {
    clean = utf8;
  } else {
    clean = platform::WideToUtf8(platform::Utf8ToWide(utf8));
  }
  std::string out = "\"";
  for (char c : clean) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escape[7];
          std::snprintf(escape, sizeof escape, "\\u%04X", byte);
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string JsonValue(const TCell& cell) {
  switch (cell.kind) {
    case TCellKind::kNumber:
      // A number cell's text is its decimal value, so it is written without quotes.
      return cell.text;
    case TCellKind::kBool:
      // A bool cell holds "yes" or "no", as TCell::Bool writes it, so any text other than "yes"
      // becomes false.
      return cell.text == "yes" ? "true" : "false";
    case TCellKind::kNull:
      return "null";
    case TCellKind::kText:
      break;
  }
  return JsonString(cell.text);
}

void WriteJsonObject(std::ostream& out, const std::vector<std::string>& names, const TRow& cells,
                     int indent) {
  const std::string pad(static_cast<size_t>(indent), ' ');
  out << "{";
  for (size_t i = 0; i < names.size(); ++i) {
    // Members go one per line, indented two blanks past indent, and the closing brace comes back
    // to indent. A missing cell becomes null, and with no names the result is "{}".
    out << (i == 0 ? "\n" : ",\n") << pad << "  " << JsonString(names[i]) << ": "
        << JsonValue(i < cells.size() ? cells[i] : TCell::Null());
  }
  out << (names.empty() ? "}" : "\n" + pad + "}");
}

void WriteJsonArray(std::ostream& out, const std::vector<std::string>& names,
                    const std::vector<TRow>& rows) {
  // An empty array is "[]" on one line. Otherwise each object starts indented two blanks and its
  // members four.
  if (rows.empty()) {
    out << "[]\n";
    return;
  }
  out << "[\n";
  for (size_t r = 0; r < rows.size(); ++r) {
    out << "  ";
    WriteJsonObject(out, names, rows[r], 2);
    out << (r + 1 < rows.size() ? ",\n" : "\n");
  }
  out << "]\n";
}

}  // namespace quillon::tellwinctl
