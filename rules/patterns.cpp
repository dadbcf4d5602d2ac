// Compiles list and rule patterns with 8-bit, caseless PCRE2. Wildcard patterns are first
// translated into anchored expressions. A TEntryPattern holds one TExpression for a direct
// pattern, or one per pattern line of a file fetched through a PatternFileReader. Matching uses a
// caller-supplied match data block from TMatchData. Failures are appended to a problems list
// instead of thrown.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "rules/patterns.h"

#include <pcre2.h>

#include <new>

namespace quillon::rules {

namespace {

bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The pattern flag bits of rules and list entries.
constexpr int32_t kFromFile = 1;
// The sign bit of the flags word.
constexpr int32_t kWildcards = INT32_MIN;

}  // namespace

bool IsPatternLine(std::string_view line) {
  return !line.empty() && line.front() != '#';
}

std::string WildcardToExpression(std::string_view pattern) {
  // For example, "a.b*" becomes "^(a\x2Eb.*)$".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "^(";
  // Room for the longest translation of a byte, "\x" plus two digits, and for the four anchor
  // characters.
  out.reserve(pattern.size() * 4 + 4);
  for (const char ch : pattern) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '*') {
      out += ".*";
    } else if (c == '?') {
      out += '.';
    } else if (c == ';') {
      out += '|';
    } else if (IsAsciiAlnum(c)) {
      out += ch;
    } else {
      out += "\\x";
      // High nibble first, then low nibble.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out += ")$";
  return out;
}

TExpression::TExpression(std::string_view expression) {
  int error_code = 0;
  PCRE2_SIZE offset = 0;
  // The length is passed explicitly, so the view needs no terminating NUL.
  code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                            PCRE2_CASELESS, &error_code, &offset, nullptr));
  if (!code_) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error_code, message, sizeof message);
    error_ = reinterpret_cast<const char*>(message);
    error_ += " at offset " + std::to_string(offset);
  }
}

bool TExpression::Matches(std::string_view text, pcre2_match_data* data) const {
  if (!code_) return false;
  // 0 means a match whose groups did not fit the match data.
  return pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                     data, nullptr) >= 0;
}

void TExpression::Free::operator()(pcre2_code* code) const {
  pcre2_code_free(code);
}

// One offset pair is enough, since only whether a match happened is used; a pcre2_match result of
// 0 still counts as a match.
TMatchData::TMatchData() : data_(pcre2_match_data_create(1, nullptr)) {
  if (!data_) throw std::bad_alloc();
}

void TMatchData::Free::operator()(pcre2_match_data* data) const {
  pcre2_match_data_free(data);
}

TEntryPattern::TEntryPattern(std::string_view pattern, int32_t flags,
                             const PatternFileReader& files, std::string_view where,
                             std::vector<std::string>& problems) {
  const bool wildcards = (flags & kWildcards) != 0;
  if ((flags & kFromFile) == 0) {
    Add(pattern, wildcards, "the " + std::string(where), problems);
    return;
  }
  const std::string file_name(pattern);
  std::vector<std::string> lines;
  // This text is reported when no reader is given; a failing reader replaces it with its own.
  std::string error = "Pattern files cannot be read here.";
  if (!files || !files(file_name, lines, error)) {
    problems.push_back("Loading pattern list from file \"" + file_name + "\" failed. " + error);
    return;
  }
  // A line that does not compile is named by its number; the other lines still count.
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string_view line = lines[n];
    // Removes a '\r' that the reader may have left at the end of a line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!IsPatternLine(line)) continue;
    // n + 1 gives the 1-based line number; skipped comment lines and empty lines still count
    // toward it.
    Add(line, wildcards,
        "line " + std::to_string(n + 1) + " of the pattern file \"" + file_name + "\" of the " +
            std::string(where),
        problems);
  }
}

void TEntryPattern::Add(std::string_view pattern, bool wildcards, const std::string& where,
                        std::vector<std::string>& problems) {
  TExpression expression(wildcards ? WildcardToExpression(pattern) : std::string(pattern));
  if (!expression.Valid()) {
    problems.push_back("The pattern \"" + std::string(pattern) + "\" of " + where +
                       " does not compile: " + expression.Error());
  }
  // The expression is kept even when invalid; it matches nothing, and the other expressions of the
  // entry still match.
  expressions_.push_back(std::move(expression));
}

bool TEntryPattern::Matches(std::string_view text, pcre2_match_data* data) const {
  for (const TExpression& expression : expressions_) {
    if (expression.Matches(text, data)) return true;
  }
  return false;
}

}  // namespace quillon::rules
