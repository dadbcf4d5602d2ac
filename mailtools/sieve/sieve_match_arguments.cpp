// The tests that compare parts of the message: their options (match type, comparator, address
// part), written in script order, and their operands.
#include "mailtools/sieve/sieve_bytecode.h"
#include "mailtools/sieve/sieve_parser.h"

#include "sieve_error.h"
#include "sieve_token.h"

namespace quillon::sieve {

// Writes the test's opcode and then each option the moment it is read, so options reach the byte
// code in script order. kOptionsEnd and the operands follow. Defaults are never written; they only
// feed the compatibility check.
void TSieveParser::MatchTest(const TTestInfo& test) {
  writer_->Byte(test.opcode);
  uint8_t match_type = 0;
  uint8_t comparator = 0;
  uint8_t address_part = 0;
  for (;;) {
    const int token = lexer_->Next();
    if (const TMatchType* match = FindMatchType(token)) {
      Need(match->extension);
      if (match_type != 0) throw TSieveError("Only one match-type can be specified");
      match_type = match->code;
      writer_->Byte(match->code);
      // :count and :value are followed at once by an operator name such as "ge". Its code is
      // written as one more byte after the match-type code.
      if (match->relational) {
        const std::string& name = String("Relational-match expected but ");
        const uint8_t relation = FindRelational(name);
        if (relation == 0) throw TSieveError("Unknown relational-match \"" + name + "\"");
        writer_->Byte(relation);
      }
    } else if (token == kTokComparator) {
      if (comparator != 0) throw TSieveError("Only one comparator can be specified");
      const std::string& name = String("Comparator-name expected but ");
      const TComparator* found = FindComparator(name);
      if (found == nullptr) throw TSieveError("Unknown comparator \"" + name + "\"");
      Need(found->extension);
      comparator = found->code;
      writer_->Byte(kOptComparator);
      writer_->Byte(found->code);
    } else if (test.address_part && AddressPartCode(token) != 0) {
      if (address_part != 0) throw TSieveError("Only one address-part can be specified");
      address_part = AddressPartCode(token);
      writer_->Byte(address_part);
    } else if (token == kTokString ||
               (token == kTokLBracket && test.operands != MatchOperands::Value)) {
      // The first string, or "[" for tests whose operands are lists, ends the options and is
      // pushed back for MatchOperands. A Value test such as spamtest treats "[" as unexpected.
      lexer_->Unget(token);
      break;
    } else {
      Unexpected(test.expected, token);
    }
  }

  // With no options the check pairs i;ascii-casemap (2) with :is (1). For example, ":count" alone
  // pairs 2 with 10, which kIncompatible refuses.
  const uint8_t used_comparator = comparator != 0 ? comparator : kDefaultComparator;
  const uint8_t used_match_type = match_type != 0 ? match_type : kDefaultMatchType;
  if (!Compatible(used_comparator, used_match_type))
    throw TSieveError("Comparator " + ComparatorText(used_comparator) +
                      " is not compatible with match-type " + MatchTypeText(used_match_type));
  writer_->Byte(kOptionsEnd);
  MatchOperands(test);
}

void TSieveParser::MatchOperands(const TTestInfo& test) {
  switch (test.operands) {
    case MatchOperands::Value:
      // A Value test's single string is its whole operand, so it returns here without a key list.
      writer_->String(String(test.expected));
      return;
    // Address headers and envelope parts are stored as one-byte codes closed by kOptionsEnd.
    // Header names below are stored as strings closed by kListEnd.
    case MatchOperands::AddressHeaders:
      StringList(test.expected, [this](const std::string& name) {
        const uint8_t code = FindAddressHeader(name);
        if (code == 0) throw TSieveError("Unknown address-header \"" + name + "\"");
        writer_->Byte(code);
      });
      writer_->Byte(kOptionsEnd);
      break;
    case MatchOperands::EnvelopeParts:
      StringList(test.expected, [this](const std::string& name) {
        const uint8_t code = FindEnvelopePart(name);
        if (code == 0) throw TSieveError("Unknown envelope-part \"" + name + "\"");
        writer_->Byte(code);
      });
      writer_->Byte(kOptionsEnd);
      break;
    case MatchOperands::HeaderNames:
      StringList(test.expected, [this](const std::string& name) { writer_->String(name); });
      writer_->Byte(kListEnd);
      break;
  }
  // Every test that gets past the switch then takes a key list, written as strings and closed by
  // kListEnd.
  StringList("Key-list expected but ", [this](const std::string& key) { writer_->String(key); });
  writer_->Byte(kListEnd);
}

}  // namespace quillon::sieve
