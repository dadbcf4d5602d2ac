/*
 * Holds the language's vocabulary as constant tables and answers the parser's lookups by linear
 * search. Extension names, relational operators, address headers and envelope parts match in any
 * case, while comparator names must match exactly. A miss gives nullptr, -1 or 0. The one-byte
 * code tables start at 1, so 0 stays free to mean unknown.
 */
#include "mailtools/sieve/sieve_vocabulary.h"

#include "foundation/ascii_text.h"
#include "mailtools/sieve/sieve_bytecode.h"

#include "sieve_token.h"

namespace quillon::sieve {

namespace {

struct TExtension {
  const char* name;
  int number;
};

// The names are upper case, but FindExtension ignores case. The i;octet and i;ascii-casemap
// entries map to kExtAlways, so require accepts them yet they gate nothing.
constexpr TExtension kExtensions[] = {
    {"FILEINTO", kExtFileinto},
    {"REJECT", kExtReject},
    {"ENVELOPE", kExtEnvelope},
    {"COMPARATOR-I;OCTET", kExtAlways},
    {"COMPARATOR-I;ASCII-CASEMAP", kExtAlways},
    {"RELATIONAL", kExtRelational},
    {"SPAMTEST", kExtSpamtest},
    {"VIRUSTEST", kExtVirustest},
    {"COPY", kExtCopy},
    {"COMPARATOR-I;ASCII-NUMERIC", kExtAsciiNumeric},
};

// Indexed by extension number.
constexpr const char* kExtensionTexts[kExtensionLimit] = {
    nullptr,         "\"fileinto\"",   "\"reject\"",
    "\"envelope\"",  "\"relational\"", "\"spamtest\"",
    "\"virustest\"", "\"copy\"",       "\"comparator-i;ascii-numeric\"",
};

// redirect itself needs no extension; Command gates only its :copy form, through kExtCopy.
constexpr TCommandInfo kCommands[] = {
    {kTokRequire, CommandForm::Require, 0, 0, kExtAlways},
    {kTokIf, CommandForm::If, 0, 0, kExtAlways},
    {kTokStop, CommandForm::Plain, kOpStop, 0, kExtAlways},
    {kTokKeep, CommandForm::Plain, kOpKeep, 0, kExtAlways},
    {kTokDiscard, CommandForm::Plain, kOpDiscard, 0, kExtAlways},
    {kTokReject, CommandForm::String, kOpReject, 0, kExtReject},
    {kTokFileinto, CommandForm::Target, kOpFileinto, kOpFileintoCopy, kExtFileinto},
    {kTokRedirect, CommandForm::Target, kOpRedirect, kOpRedirectCopy, kExtAlways},
};

// Only address and envelope accept address-part tags. For a match test, the expected text begins
// the error when a token fits neither an option nor the start of the operands.
constexpr TTestInfo kTests[] = {
    {kTokNot, TestForm::Not, 0, kExtAlways, MatchOperands::Value, false, nullptr},
    {kTokAllof, TestForm::Group, 0, kExtAlways, MatchOperands::Value, false, nullptr},
    {kTokAnyof, TestForm::Group, 0, kExtAlways, MatchOperands::Value, false, nullptr},
    {kTokTrue, TestForm::Constant, kOpTrue, kExtAlways, MatchOperands::Value, false, nullptr},
    {kTokFalse, TestForm::Constant, kOpFalse, kExtAlways, MatchOperands::Value, false, nullptr},
    {kTokExists, TestForm::HeaderNames, kOpExists, kExtAlways, MatchOperands::HeaderNames, false,
     "Header-names expected but "},
    {kTokSize, TestForm::Size, kOpSize, kExtAlways, MatchOperands::Value, false,
     "\":over\" or \":under\" expected but "},
    {kTokAddress, TestForm::Match, kOpAddress, kExtAlways, MatchOperands::AddressHeaders, true,
     "Address-part, comparator, match-type or header-list expected but "},
    {kTokEnvelope, TestForm::Match, kOpEnvelope, kExtEnvelope, MatchOperands::EnvelopeParts, true,
     "Address-part, comparator, match-type or envelope-part expected but "},
    {kTokHeader, TestForm::Match, kOpHeader, kExtAlways, MatchOperands::HeaderNames, false,
     "Comparator, match-type or header-names expected but "},
    {kTokSpamtest, TestForm::Match, kOpSpamtest, kExtSpamtest, MatchOperands::Value, false,
     "Comparator, match-type or value expected but "},
    {kTokVirustest, TestForm::Match, kOpVirustest, kExtVirustest, MatchOperands::Value, false,
     "Comparator, match-type or value expected but "},
};

// Code 2, i;ascii-casemap, is kDefaultComparator and is assumed when a test names none.
constexpr TComparator kComparators[] = {
    {"i;octet", 1, kExtAlways},
    {"i;ascii-casemap", 2, kExtAlways},
    {"i;ascii-numeric", 3, kExtAsciiNumeric},
};

// Code 1, :is, is kDefaultMatchType. The relational types take codes 10 and 11, need the
// relational extension, and are each followed by an operator.
constexpr TMatchType kMatchTypes[] = {
    {kTokIs, 1, kExtAlways, false},        {kTokContains, 2, kExtAlways, false},
    {kTokMatches, 3, kExtAlways, false},   {kTokCount, 10, kExtRelational, true},
    {kTokValue, 11, kExtRelational, true},
};

// Pairs of comparator and match type that cannot be used together.
struct TIncompatible {
  uint8_t comparator;
  uint8_t match_type;
};
// Read against the tables above, i;octet and i;ascii-casemap cannot take :count, and
// i;ascii-numeric cannot take :contains or :matches. :is and :value go with every comparator.
constexpr TIncompatible kIncompatible[] = {{1, 10}, {2, 10}, {3, 2}, {3, 3}};

struct TNamedCode {
  const char* name;
  uint8_t code;
};

constexpr TNamedCode kRelationals[] = {{"GT", 1}, {"GE", 2}, {"LT", 3},
                                       {"LE", 4}, {"EQ", 5}, {"NE", 6}};
constexpr TNamedCode kAddressHeaders[] = {{"FROM", 1},     {"TO", 2},     {"CC", 3},
                                          {"BCC", 4},      {"SENDER", 5}, {"RESENT-FROM", 6},
                                          {"RESENT-TO", 7}};
constexpr TNamedCode kEnvelopeParts[] = {{"FROM", 1}, {"TO", 2}};

struct TTokenCode {
  int token;
  uint8_t code;
};
// These codes 5 to 7 differ from every match-type code. Both kinds are written as bare bytes among
// a test's options.
constexpr TTokenCode kAddressParts[] = {{kTokLocalpart, 5}, {kTokDomain, 6}, {kTokAll, 7}};

template <size_t N>
uint8_t FindName(const TNamedCode (&table)[N], std::string_view name) {
  for (const TNamedCode& entry : table)
    if (EqualsNoCase(name, entry.name)) return entry.code;
  return 0;
}

}  // namespace

int FindExtension(std::string_view name) {
  for (const TExtension& extension : kExtensions)
    if (EqualsNoCase(name, extension.name)) return extension.number;
  return -1;
}

std::string ExtensionText(int extension) {
  // Zero is kExtAlways, whose text entry is nullptr, so it reports as unknown like numbers out of
  // range.
  if (extension <= kExtAlways || extension >= kExtensionLimit) return "!!!Unknown_extension!!!";
  return kExtensionTexts[extension];
}

const TCommandInfo* FindCommand(int token) {
  for (const TCommandInfo& command : kCommands)
    if (command.token == token) return &command;
  return nullptr;
}

const TTestInfo* FindTest(int token) {
  for (const TTestInfo& test : kTests)
    if (test.token == token) return &test;
  return nullptr;
}

const TComparator* FindComparator(std::string_view name) {
  // Exact and case-sensitive, unlike the other name lookups, so "I;OCTET" is unknown.
  for (const TComparator& comparator : kComparators)
    if (name == comparator.name) return &comparator;
  return nullptr;
}

std::string ComparatorText(uint8_t code) {
  for (const TComparator& comparator : kComparators)
    if (comparator.code == code) return std::string("\"") + comparator.name + "\"";
  return "\"\"";
}

const TMatchType* FindMatchType(int token) {
  for (const TMatchType& match_type : kMatchTypes)
    if (match_type.token == token) return &match_type;
  return nullptr;
}

std::string MatchTypeText(uint8_t code) {
  for (const TMatchType& match_type : kMatchTypes)
    if (match_type.code == code) return TokenText(match_type.token);
  // A code not in the table gives an empty quoted text.
  return "\"\"";
}

bool Compatible(uint8_t comparator, uint8_t match_type) {
  for (const TIncompatible& pair : kIncompatible)
    if (pair.comparator == comparator && pair.match_type == match_type) return false;
  return true;
}

uint8_t FindRelational(std::string_view name) {
  return FindName(kRelationals, name);
}

uint8_t FindAddressHeader(std::string_view name) {
  return FindName(kAddressHeaders, name);
}

uint8_t FindEnvelopePart(std::string_view name) {
  return FindName(kEnvelopeParts, name);
}

uint8_t AddressPartCode(int token) {
  for (const TTokenCode& part : kAddressParts)
    if (part.token == token) return part.code;
  return 0;
}

}  // namespace quillon::sieve
