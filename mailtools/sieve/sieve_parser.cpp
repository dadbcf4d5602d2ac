// The script and its commands.
#include "mailtools/sieve/sieve_parser.h"

#include "mailtools/sieve/sieve_bytecode.h"

#include "sieve_error.h"
#include "sieve_token.h"

namespace quillon::sieve {

// Resets all per-run state first, so one parser can compile script after script.
bool TSieveParser::Compile(TStream& input, TStream& output) {
  message_.clear();
  line_ = 0;
  column_ = 0;
  for (bool& declared : extensions_) declared = false;
  // kExtAlways is set here, so Need on ungated commands and tests passes with no "require".
  extensions_[kExtAlways] = true;
  other_command_ = false;
  depth_ = 0;

  // The lexer lives outside the try so the catch can still read its line and consumed count for
  // the error position.
  TSieveLexer lexer(input);
  lexer_ = &lexer;
  try {
    TSieveCodeWriter writer(output);
    writer_ = &writer;
    Script();
  } catch (const TSieveError& error) {
    message_ = error.what();
    line_ = lexer.Line();
    column_ = lexer.Consumed() + 1;
  }
  lexer_ = nullptr;
  writer_ = nullptr;
  return message_.empty();
}

TSieveParser::TNesting::TNesting(int& depth) : depth_(depth) {
  // The limit is checked before incrementing. The destructor gives the level back even while a
  // TSieveError unwinds through it.
  if (depth_ >= kMaxNesting) throw TSieveError("Nesting too deep");
  ++depth_;
}

void TSieveParser::Unexpected(const char* expected, int token) {
  throw TSieveError(expected + TokenText(token) + " found");
}

void TSieveParser::Expect(int token, const char* expected) {
  const int got = lexer_->Next();
  if (got != token) Unexpected(expected, got);
}

void TSieveParser::Need(int extension) {
  if (!extensions_[extension])
    throw TSieveError("You must declare " + ExtensionText(extension) + " extension");
}

const std::string& TSieveParser::String(const char* expected) {
  const int token = lexer_->Next();
  if (token != kTokString) Unexpected(expected, token);
  return lexer_->StringValue();
}

void TSieveParser::StringList(const char* expected,
                              const std::function<void(const std::string&)>& take) {
  // A lone string is a one-element list. "[" must be followed by a string, so "[]" and a trailing
  // comma are both refused.
  int token = lexer_->Next();
  if (token == kTokString) {
    take(lexer_->StringValue());
    return;
  }
  if (token != kTokLBracket) Unexpected(expected, token);
  for (;;) {
    take(String("String expected but "));
    token = lexer_->Next();
    if (token == kTokRBracket) return;
    if (token != kTokComma) Unexpected("\",\" or \"]\" expected but ", token);
  }
}

void TSieveParser::Script() {
  Commands();
  const int token = lexer_->Next();
  if (token != kTokEof) Unexpected("Command expected but ", token);
  // Appended after the last command, so an empty script compiles to this single byte.
  writer_->Byte(kOpStop);
}

void TSieveParser::Commands() {
  for (;;) {
    const int token = lexer_->Next();
    const TCommandInfo* command = FindCommand(token);
    if (command == nullptr) {
      // The token that starts no command is pushed back for the caller: Script needs end of file
      // there, Block needs "}".
      lexer_->Unget(token);
      return;
    }
    Command(*command);
  }
}

void TSieveParser::Command(const TCommandInfo& command) {
  // require returns before other_command_ is set, so several require commands in a row are
  // allowed.
  if (command.form == CommandForm::Require) {
    Require();
    return;
  }
  other_command_ = true;
  // Checked right after the command word, so an undeclared command is reported before its
  // arguments are read.
  Need(command.extension);
  switch (command.form) {
    case CommandForm::If:
      // if ends with a block, not ";", so it returns before the Expect below.
      If();
      return;
    case CommandForm::Plain:
      writer_->Byte(command.opcode);
      break;
    case CommandForm::String: {
      const std::string& text = String("String expected but ");
      writer_->Byte(command.opcode);
      writer_->String(text);
      break;
    }
    case CommandForm::Target: {
      uint8_t opcode = command.opcode;
      int token = lexer_->Next();
      // ":copy" swaps in the command's copy opcode and needs the copy extension; the target string
      // must follow either way.
      if (token == kTokCopy) {
        Need(kExtCopy);
        opcode = command.copy_opcode;
        token = lexer_->Next();
        if (token != kTokString) Unexpected("String expected but ", token);
      } else if (token != kTokString) {
        Unexpected("\":copy\" or string expected but ", token);
      }
      const std::string& text = lexer_->StringValue();
      writer_->Byte(opcode);
      writer_->String(text);
      break;
    }
    case CommandForm::Require:
      break;
  }
  Expect(kTokSemicolon, "\";\" expected but ");
}

void TSieveParser::Require() {
  if (other_command_) throw TSieveError("\"require\" must be used before any other command");
  StringList("String or string-list expected but ", [this](const std::string& name) {
    if (name.size() > kMaxShortString)
      throw TSieveError("String constant is too long in this context");
    const int extension = FindExtension(name);
    if (extension < 0) throw TSieveError("Unknown extension \"" + name + "\"");
    extensions_[extension] = true;
  });
  Expect(kTokSemicolon, "\";\" expected but ");
}

void TSieveParser::Block() {
  // The nesting level is taken before "{", so a block that is too deep fails at its brace.
  TNesting nesting(depth_);
  Expect(kTokLBrace, "\"{\" expected but ");
  Commands();
  Expect(kTokRBrace, "\"}\" expected but ");
}

void TSieveParser::If() {
  TJumpList end;
  for (;;) {
    TJumpList when_true;
    TJumpList when_false;
    TTestTarget target{false, &when_true, &when_false};
    Test(target);
    // When negated, the value left on fall-through is the opposite of the condition, so the jump
    // to the false path fires on true instead.
    writer_->Byte(target.negated ? kOpJumpIfTrue : kOpJumpIfFalse);
    writer_->AddJump(when_false);
    // Jumps the test collected for its true path land here, at the start of the block.
    writer_->Patch(when_true);
    Block();

    const int token = lexer_->Next();
    if (token == kTokElsif || token == kTokElse) {
      // After a taken branch, control skips every remaining elsif and else by jumping to end,
      // which is patched once the whole chain is read.
      writer_->Byte(kOpJump);
      writer_->AddJump(end);
      // The false path of this condition starts at the next elsif test or at the else block.
      writer_->Patch(when_false);
      if (token == kTokElsif) continue;
      Block();
      break;
    }
    // With no elsif or else, the false path starts right after the block.
    writer_->Patch(when_false);
    lexer_->Unget(token);
    break;
  }
  writer_->Patch(end);
}

}  // namespace quillon::sieve
