// Tests: negation, the allof and anyof groups with their jumps, and the tests without options.
#include "mailtools/sieve/sieve_bytecode.h"
#include "mailtools/sieve/sieve_parser.h"

#include "sieve_error.h"
#include "sieve_token.h"

namespace quillon::sieve {

void TSieveParser::Test(TTestTarget& target) {
  int token = lexer_->Next();
  const TTestInfo* test = FindTest(token);
  while (test != nullptr && test->form == TestForm::Not) {
    target.negated = !target.negated;
    token = lexer_->Next();
    test = FindTest(token);
  }
  if (test == nullptr) Unexpected("Test expected but ", token);
  Need(test->extension);

  switch (test->form) {
    case TestForm::Not:
      break;
    case TestForm::Group:
      Group(target, test->token == kTokAllof);
      break;
    case TestForm::Constant:
      writer_->Byte(test->opcode);
      break;
    case TestForm::HeaderNames:
      writer_->Byte(test->opcode);
      StringList(test->expected, [this](const std::string& name) { writer_->String(name); });
      writer_->Byte(kListEnd);
      break;
    case TestForm::Size: {
      writer_->Byte(test->opcode);
      token = lexer_->Next();
      if (token != kTokOver && token != kTokUnder) Unexpected(test->expected, token);
      Expect(kTokNumber, "Limit number expected but ");
      writer_->Byte(token == kTokOver ? kSizeOver : kSizeUnder);
      writer_->Number(lexer_->NumberValue());
      break;
    }
    case TestForm::Match:
      MatchTest(*test);
      break;
  }
}

// allof jumps to F as soon as an operand fails and falls through with the last operand's result;
// anyof is the dual. In a negated group T and F trade places. Each operand's jump list of the
// other kind leads to just after it; the last operand's continues wherever the group's does.
void TSieveParser::Group(TTestTarget& target, bool all) {
  TNesting nesting(depth_);
  Expect(kTokLParen, "\"(\" expected but ");
  const bool negated = target.negated;
  // Where an operand that decides the group sends control.
  TJumpList& decided = all == negated ? *target.when_true : *target.when_false;
  for (;;) {
    TJumpList onward;
    TTestTarget operand;
    if (all) {
      operand.when_true = &onward;
      operand.when_false = &decided;
    } else {
      operand.when_true = &decided;
      operand.when_false = &onward;
    }
    Test(operand);

    const int token = lexer_->Next();
    if (token == kTokComma) {
      // allof leaves on a false operand, anyof on a true one.
      const bool leave_on_true = !all;
      writer_->Byte(leave_on_true != operand.negated ? kOpJumpIfTrue : kOpJumpIfFalse);
      writer_->AddJump(decided);
      writer_->Patch(onward);
      continue;
    }
    if (token != kTokRParen) Unexpected("\",\" or \")\" expected but ", token);
    target.negated = negated != operand.negated;
    // The last operand's onward jumps carry the group's own outcome: true for allof, false for
    // anyof, which the group's negation turns round.
    TJumpList& outcome = all != negated ? *target.when_true : *target.when_false;
    writer_->Append(onward, outcome);
    return;
  }
}

}  // namespace quillon::sieve
