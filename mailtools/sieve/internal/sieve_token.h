#pragma once
// The tokens of the Sieve lexer. The codes are shared with the error texts, which name a token
// by its display form.

#include <string>
#include <string_view>

namespace quillon::sieve {

enum SieveToken : int {
  kTokNone = 0,
  kTokError = 1,
  kTokEof = 2,
  kTokNumber = 3,
  kTokString = 4,
  kTokSemicolon = 5,
  kTokComma = 6,
  kTokLBracket = 7,
  kTokRBracket = 8,
  kTokLParen = 9,
  kTokRParen = 10,
  kTokLBrace = 11,
  kTokRBrace = 12,
  kTokIs = 13,
  kTokContains = 14,
  kTokMatches = 15,
  kTokComparator = 16,
  kTokLocalpart = 17,
  kTokDomain = 18,
  kTokAll = 19,
  kTokOver = 20,
  kTokUnder = 21,
  kTokCount = 22,
  kTokValue = 23,
  kTokCopy = 24,
  kTokIf = 25,
  kTokElsif = 26,
  kTokElse = 27,
  kTokRequire = 28,
  kTokStop = 29,
  kTokReject = 30,
  kTokFileinto = 31,
  kTokRedirect = 32,
  kTokKeep = 33,
  kTokDiscard = 34,
  kTokAddress = 35,
  kTokAllof = 36,
  kTokAnyof = 37,
  kTokEnvelope = 38,
  kTokExists = 39,
  kTokFalse = 40,
  kTokHeader = 41,
  kTokNot = 42,
  kTokSize = 43,
  kTokTrue = 44,
  kTokSpamtest = 45,
  kTokVirustest = 46,
};

// How error texts show a token: "number", "string", "End-Of-File", or the spelling of a
// punctuation mark, tag or identifier in double quotes.
std::string TokenText(int token);

// The identifier or tag (spelled with its colon) of that spelling, compared without regard to
// case; kTokNone when there is none.
int FindWord(std::string_view spelling);

}  // namespace quillon::sieve
