#pragma once
// The Sieve compiler: a single pass of recursive descent over the lexer's tokens that writes byte
// code straight to the output stream.

#include <functional>
#include <string>

#include "foundation/stream.h"
#include "mailtools/sieve/sieve_code_writer.h"
#include "mailtools/sieve/sieve_lexer.h"
#include "mailtools/sieve/sieve_vocabulary.h"

namespace quillon::sieve {

class TSieveParser {
 public:
  // Compiles the script text from the input's current position to its end and writes the byte
  // code to output, which should be empty. False on the first error, which Message, Line and
  // Column then describe; the output then holds nothing of use.
  bool Compile(TStream& input, TStream& output);

  const std::string& Message() const { return message_; }
  // The line of the error, from 1.
  int Line() const { return line_; }
  // The characters consumed on that line, plus one.
  int Column() const { return column_; }

  // Blocks and test groups nest at most this deep; the compiler recurses once per level.
  static constexpr int kMaxNesting = 256;

 private:
  // Where a test's jumps go: T where control continues when the condition holds, F where it
  // continues when it does not. Negated means the test's result is the opposite of the
  // condition when control falls through.
  struct TTestTarget {
    bool negated = false;
    TJumpList* when_true = nullptr;
    TJumpList* when_false = nullptr;
  };

  void Script();
  void Commands();
  void Command(const TCommandInfo& command);
  void Require();
  void If();
  void Block();

  void Test(TTestTarget& target);
  void Group(TTestTarget& target, bool all);
  void MatchTest(const TTestInfo& test);
  void MatchOperands(const TTestInfo& test);

  // A string, or "[" strings separated by "," "]"; each is handed to take. A token that starts
  // neither gives expected followed by the token.
  void StringList(const char* expected, const std::function<void(const std::string&)>& take);
  const std::string& String(const char* expected);
  void Expect(int token, const char* expected);
  void Need(int extension);
  [[noreturn]] void Unexpected(const char* expected, int token);

  // One level of nesting, for as long as it lives; refused beyond kMaxNesting.
  class TNesting {
   public:
    explicit TNesting(int& depth);
    ~TNesting() { --depth_; }
    TNesting(const TNesting&) = delete;
    TNesting& operator=(const TNesting&) = delete;

   private:
    int& depth_;
  };

  TSieveLexer* lexer_ = nullptr;
  TSieveCodeWriter* writer_ = nullptr;
  bool extensions_[kExtensionLimit] = {};
  bool other_command_ = false;
  int depth_ = 0;

  std::string message_;
  int line_ = 0;
  int column_ = 0;
};

}  // namespace quillon::sieve
