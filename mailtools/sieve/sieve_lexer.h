#pragma once
// The lexer of Sieve scripts: a character state machine over the input stream, read in chunks.
// Lines end with CR LF. A string token's value is read only when the parser asks for it (or
// skipped when it asks for the next token), so positions in error texts stay where the parser
// stopped.

#include <array>
#include <cstdint>
#include <string>

#include "foundation/stream.h"

namespace quillon::sieve {

// The lexer's states; their names appear in the texts of internal errors.
enum SieveLexState : int {
  kLsEof = 0,
  kLsSeparator,
  kLsCR,
  kLsIdentifier,
  kLsColon,
  kLsTagName,
  kLsNumber,
  kLsNumQuantifier,
  kLsHashComment,
  kLsSlash,
  kLsComment,
  kLsCommentCR,
  kLsCommentStar,
  kLsQString,
  kLsQStringCR,
  kLsQStringBSlash,
  kLsTextWS,
  kLsTextHashComment,
  kLsTextCR,
  kLsMLine,
  kLsMLineCR,
  kLsMLineCRLF,
  kLsMLineCRLFDot,
  kLsMLineCRLFDotCR,
};

// "slsSeparator" and so on; "!!!Unknown_state!!!" for codes outside the table.
std::string LexStateName(int state);

class TSieveLexer {
 public:
  // Reads from the stream's current position on.
  explicit TSieveLexer(TStream& input);

  // The next token (a SieveToken code). Throws TSieveError.
  int Next();
  // Pushes a token back; Next returns pushed-back tokens last in, first out.
  void Unget(int token);
  // The value of the number token last returned.
  uint32_t NumberValue() const { return number_; }
  // The value of the string token last returned, read on the first call.
  const std::string& StringValue();

  // The current line, from 1, and the characters consumed on it.
  int Line() const { return line_; }
  int Consumed() const { return column_; }

 private:
  struct TPushedBack {
    int token;
    uint32_t number;
  };
  static constexpr size_t kUngetLimit = 6;
  static constexpr size_t kChunk = 1024;
  static constexpr size_t kMaxWord = 128;

  bool Peek(uint8_t& c);
  void Consume() {
    ++pos_;
    ++column_;
  }
  void CountLine() {
    ++line_;
    column_ = 0;
  }
  int TokenAtEnd(int state);
  int FinishWord(int state);
  void ReadString();
  void ReadQuoted();
  void ReadMultiLine();

  TStream& input_;
  std::array<uint8_t, kChunk> buffer_{};
  size_t pos_ = 0;
  size_t size_ = 0;
  bool at_end_ = false;

  int line_ = 1;
  int column_ = 0;

  TPushedBack unget_[kUngetLimit] = {};
  size_t unget_count_ = 0;
  uint32_t number_ = 0;
  std::string word_;
  // The collector of string values.
  std::string value_;
  // The state a pending string value starts in, or kLsEof when none is pending.
  int pending_string_ = kLsEof;
};

}  // namespace quillon::sieve
