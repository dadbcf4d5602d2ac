#pragma once
// The vocabulary of the script language as data: the extensions "require" accepts, the commands
// and tests with their opcodes, the comparators, match types, relational operators, address
// headers, envelope parts and address parts. The parser looks everything up here.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon::sieve {

// The number of an extension that gates features; kExtAlways needs no "require".
enum SieveExtension : int {
  kExtAlways = 0,
  kExtFileinto = 1,
  kExtReject = 2,
  kExtEnvelope = 3,
  kExtRelational = 4,
  kExtSpamtest = 5,
  kExtVirustest = 6,
  kExtCopy = 7,
  kExtAsciiNumeric = 8,
};
inline constexpr int kExtensionLimit = 9;

// The extension number "require" accepts under that name (any case); -1 when unknown.
int FindExtension(std::string_view name);
// The extension's name as error texts show it, in double quotes.
std::string ExtensionText(int extension);

// Commands. Plain ones take no argument; String ones take one string; Target ones (fileinto,
// redirect) take an optional ":copy" and a string.
enum class CommandForm { Require, If, Plain, String, Target };

struct TCommandInfo {
  int token;
  CommandForm form;
  uint8_t opcode;
  uint8_t copy_opcode;
  int extension;
};
// The command that token starts; nullptr when the token starts none.
const TCommandInfo* FindCommand(int token);

// Tests. Match tests take options (match type, comparator, address part) and then their operands.
enum class TestForm { Not, Group, Constant, HeaderNames, Size, Match };
enum class MatchOperands { AddressHeaders, EnvelopeParts, HeaderNames, Value };

struct TTestInfo {
  int token;
  TestForm form;
  uint8_t opcode;
  int extension;
  MatchOperands operands;
  bool address_part;
  // The start of the error text when an option or the operands are missing.
  const char* expected;
};
// The test that token starts; nullptr when the token starts none.
const TTestInfo* FindTest(int token);

// Comparators, by exact name.
struct TComparator {
  const char* name;
  uint8_t code;
  int extension;
};
inline constexpr uint8_t kDefaultComparator = 2;
const TComparator* FindComparator(std::string_view name);
std::string ComparatorText(uint8_t code);

// Match types, by tag; the relational ones are followed by an operator.
struct TMatchType {
  int token;
  uint8_t code;
  int extension;
  bool relational;
};
inline constexpr uint8_t kDefaultMatchType = 1;
const TMatchType* FindMatchType(int token);
std::string MatchTypeText(uint8_t code);

// Whether a comparator may be used with a match type (defaults included).
bool Compatible(uint8_t comparator, uint8_t match_type);

// The codes of relational operators, address headers and envelope parts (names in any case), and
// of address-part tags; 0 when unknown.
uint8_t FindRelational(std::string_view name);
uint8_t FindAddressHeader(std::string_view name);
uint8_t FindEnvelopePart(std::string_view name);
uint8_t AddressPartCode(int token);

}  // namespace quillon::sieve
