/*
 * Turns token numbers into text for error messages, and finds the token that a word or tag spells.
 * Both index one table of spellings by token minus kTokSemicolon, so the table's order must follow
 * the token numbering. The static check ties its length to the last token.
 */
#include "sieve_token.h"

#include <iterator>

#include "foundation/ascii_text.h"

namespace quillon::sieve {

namespace {

// Tokens 5 to 46 in code order.
constexpr const char* kSpellings[] = {
    ";",     ",",       "[",         "]",        "(",           ")",          "{",
    "}",     ":is",     ":contains", ":matches", ":comparator", ":localpart", ":domain",
    ":all",  ":over",   ":under",    ":count",   ":value",      ":copy",      "if",
    "elsif", "else",    "require",   "stop",     "reject",      "fileinto",   "redirect",
    "keep",  "discard", "address",   "allof",    "anyof",       "envelope",   "exists",
    "false", "header",  "not",       "size",     "true",        "spamtest",   "virustest",
};
constexpr int kFirstSpelled = kTokSemicolon;
constexpr int kFirstWord = kTokIs;
// Compilation fails if the table gains or loses an entry against the range kTokSemicolon to
// kTokVirustest.
static_assert(kFirstSpelled + std::size(kSpellings) == kTokVirustest + 1);

}  // namespace

std::string TokenText(int token) {
  switch (token) {
    case kTokNone:
      return "sltNone";
    case kTokError:
      return "sltError";
    case kTokEof:
      return "End-Of-File";
    case kTokNumber:
      return "number";
    case kTokString:
      return "string";
    default:
      break;
  }
  if (token < kFirstSpelled || token > kTokVirustest) return "!!!Unknown_token!!!";
  return std::string("\"") + kSpellings[token - kFirstSpelled] + "\"";
}

int FindWord(std::string_view spelling) {
  // Starts at ":is", so punctuation never matches. It ignores case, so "IF" finds kTokIf.
  for (int token = kFirstWord; token <= kTokVirustest; ++token)
    if (EqualsNoCase(spelling, kSpellings[token - kFirstSpelled])) return token;
  return kTokNone;
}

}  // namespace quillon::sieve
