/*
 * Turns a Sieve script into tokens one character at a time. Peek refills a fixed buffer from the
 * stream without advancing, and Consume steps past the character, so a character that only ends a
 * token is left for the next call. Next runs the token states and returns a code. For a string it
 * leaves the body unread and records in pending_string_ the state the body starts in. ReadString
 * later reads that body, either for StringValue or to skip it when Next is called again.
 * Pushed-back tokens come out before anything more is read.
 */
#include "mailtools/sieve/sieve_lexer.h"

#include <iterator>

#include "foundation/ascii_text.h"

#include "sieve_error.h"
#include "sieve_token.h"

namespace quillon::sieve {

namespace {

constexpr char kInvalidSymbol[] = "Invalid symbol";
constexpr char kTooLarge[] = "Integer constant too large";

constexpr const char* kStateNames[] = {
    "slsEOF",         "slsSeparator",       "slsCR",           "slsIdentifier",
    "slsColon",       "slsTagName",         "slsNumber",       "slsNumQuantifier",
    "slsHashComment", "slsSlash",           "slsComment",      "slsCommentCR",
    "slsCommentStar", "slsQString",         "slsQStringCR",    "slsQStringBSlash",
    "slsTextWS",      "slsTextHashComment", "slsTextCR",       "slsMLine",
    "slsMLineCR",     "slsMLineCRLF",       "slsMLineCRLFDot", "slsMLineCRLFDotCR",
};
// The names are indexed by state code, so they must follow the enum's order; the assertion checks
// only that the counts agree.
static_assert(std::size(kStateNames) == kLsMLineCRLFDotCR + 1);

// Accumulated values at or above this take no further digit: the next one could leave 31 bits.
constexpr uint32_t kDigitLimit = 214748364;

bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

bool IsWordStart(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsWordChar(uint8_t c) {
  return IsWordStart(c) || IsDigit(c);
}

// The characters that end a word or a number without being part of it.
bool IsSeparator(uint8_t c) {
  // LF and ':' are not separators. After a word or number they are consumed and rejected, except
  // for the colon of text:.
  switch (c) {
    case '\t':
    case '\r':
    case ' ':
    case '"':
    case '#':
    case '(':
    case ')':
    case ',':
    case '/':
    case ';':
    case '[':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

[[noreturn]] void InvalidSymbol() {
  throw TSieveError(kInvalidSymbol);
}

}  // namespace

std::string LexStateName(int state) {
  if (state < 0 || state >= static_cast<int>(std::size(kStateNames))) return "!!!Unknown_state!!!";
  return kStateNames[state];
}

TSieveLexer::TSieveLexer(TStream& input) : input_(input) {}

bool TSieveLexer::Peek(uint8_t& c) {
  // Loops because a read may return 0. The first empty read marks the end and the next pass
  // returns false; every later call then returns false without reading again.
  while (pos_ == size_) {
    if (at_end_) return false;
    int64_t got = 0;
    try {
      got = input_.Read(buffer_.data(), static_cast<int64_t>(buffer_.size()));
    } catch (const StreamError&) {
      got = -1;
    }
    // A count larger than the buffer is treated as a read error too, because size_ bounds the
    // characters taken from buffer_.
    if (got < 0 || got > static_cast<int64_t>(buffer_.size()))
      throw TSieveError("Error reading from input stream");
    pos_ = 0;
    size_ = static_cast<size_t>(got);
    if (got == 0) at_end_ = true;
  }
  c = buffer_[pos_];
  return true;
}

void TSieveLexer::Unget(int token) {
  if (unget_count_ == kUngetLimit) throw TSieveError("Unget buffer overflow");
  // The current number_ is saved with the token, so a pushed-back number token comes back with its
  // value. At most kUngetLimit tokens can wait.
  unget_[unget_count_++] = {token, number_};
}

const std::string& TSieveLexer::StringValue() {
  // ReadString clears pending_string_, so a second call returns the same value_ without reading
  // again.
  if (pending_string_ != kLsEof) ReadString();
  return value_;
}

int TSieveLexer::FinishWord(int state) {
  const int token = FindWord(word_);
  if (token != kTokNone) return token;
  if (state == kLsTagName) throw TSieveError("Unknown tag '" + word_ + "'");
  throw TSieveError("Unknown identifier '" + word_ + "'");
}

int TSieveLexer::TokenAtEnd(int state) {
  // Input ended inside a token. A word or number ends there just as at a separator, and a #
  // comment needs no final line break. A lone CR, a ':' or '/' with nothing after it, or an
  // unclosed block comment is an invalid symbol.
  switch (state) {
    case kLsSeparator:
    case kLsHashComment:
      return kTokEof;
    case kLsIdentifier:
    case kLsTagName:
      return FinishWord(state);
    case kLsNumber:
    case kLsNumQuantifier:
      return kTokNumber;
    case kLsCR:
    case kLsColon:
    case kLsSlash:
    case kLsComment:
    case kLsCommentCR:
    case kLsCommentStar:
      InvalidSymbol();
    default:
      throw TSieveError("Unexpected state in LGetToken - " + LexStateName(state));
  }
}

int TSieveLexer::Next() {
  if (unget_count_ > 0) {
    const TPushedBack& back = unget_[--unget_count_];
    number_ = back.number;
    return back.token;
  }
  // A string body the parser never asked for is read now, only to get past it.
  if (pending_string_ != kLsEof) ReadString();

  int state = kLsSeparator;
  for (;;) {
    uint8_t c = 0;
    if (!Peek(c)) return TokenAtEnd(state);
    switch (state) {
      case kLsSeparator:
        // In this state every character is consumed. A bare LF, or any character not listed, falls
        // to the default case and is rejected.
        Consume();
        switch (c) {
          case '\t':
          case ' ':
            break;
          case '\r':
            state = kLsCR;
            break;
          case '"':
            // Only the opening quote is consumed; the body waits for ReadString, which starts in
            // kLsQString.
            pending_string_ = kLsQString;
            return kTokString;
          case '#':
            state = kLsHashComment;
            break;
          case '/':
            state = kLsSlash;
            break;
          case ':':
            state = kLsColon;
            break;
          case ';':
            return kTokSemicolon;
          case ',':
            return kTokComma;
          case '[':
            return kTokLBracket;
          case ']':
            return kTokRBracket;
          case '(':
            return kTokLParen;
          case ')':
            return kTokRParen;
          case '{':
            return kTokLBrace;
          case '}':
            return kTokRBrace;
          default:
            if (IsDigit(c)) {
              number_ = c - '0';
              state = kLsNumber;
            } else if (IsWordStart(c)) {
              word_.assign(1, static_cast<char>(c));
              state = kLsIdentifier;
            } else {
              InvalidSymbol();
            }
        }
        break;

      case kLsCR:
        Consume();
        if (c != '\n') InvalidSymbol();
        CountLine();
        state = kLsSeparator;
        break;

      case kLsIdentifier:
      case kLsTagName:
        if (IsWordChar(c)) {
          Consume();
          // A tag's word holds its colon, which does not count towards the limit.
          const size_t length = word_.size() - (state == kLsTagName ? 1 : 0);
          // With 128 characters already held, the 129th throws; a tag's colon does not count
          // towards this.
          if (length >= kMaxWord)
            throw TSieveError(state == kLsTagName ? "Invalid tag (too long)"
                                                  : "Invalid identifier (too long)");
          word_ += static_cast<char>(c);
          break;
        }
        // The separator is not consumed, so the next call sees it.
        if (IsSeparator(c)) return FinishWord(state);
        Consume();
        // Only the word text may be followed by a colon; text: opens a multi-line string whose
        // body ReadString reads starting from kLsTextWS.
        if (c == ':' && state == kLsIdentifier) {
          if (EqualsNoCase(word_, "text")) {
            pending_string_ = kLsTextWS;
            return kTokString;
          }
          throw TSieveError("Invalid identifier '" + word_ + ":' ('text:' expected)");
        }
        InvalidSymbol();

      case kLsColon:
        Consume();
        // A tag needs a word start right after the colon. The colon stays in word_ so that
        // FindWord sees the tag's spelling.
        if (!IsWordStart(c)) InvalidSymbol();
        word_.assign(1, ':');
        word_ += static_cast<char>(c);
        state = kLsTagName;
        break;

      case kLsNumber:
        if (IsDigit(c)) {
          Consume();
          // The check comes before the multiply. 214748363 followed by 9 gives 2147483639, while
          // 214748364 followed by any digit, 0 included, is refused.
          if (number_ >= kDigitLimit) throw TSieveError(kTooLarge);
          number_ = number_ * 10 + (c - '0');
          break;
        }
        if (c == 'K' || c == 'M' || c == 'G') {
          Consume();
          // Each limit is 2^31 divided by the factor, so the product stays below 2^31. 2097151K
          // gives 2147482624 and 2047M gives 2146435072, while G allows only 1G.
          const uint32_t limit = c == 'K' ? 2097152 : c == 'M' ? 2048 : 2;
          const uint32_t factor = c == 'K' ? 1024 : c == 'M' ? 1048576 : 1073741824;
          if (number_ >= limit) throw TSieveError(kTooLarge);
          number_ *= factor;
          state = kLsNumQuantifier;
          break;
        }
        // After the digits, or after a quantifier, only a separator may follow, and it is left for
        // the next call.
        [[fallthrough]];
      case kLsNumQuantifier:
        if (IsSeparator(c)) return kTokNumber;
        Consume();
        InvalidSymbol();

      case kLsHashComment:
        Consume();
        // The comment runs up to CR, which then needs LF like any line end. A bare LF or a NUL
        // inside the comment is rejected.
        if (c == '\r')
          state = kLsCR;
        else if (c == '\n' || c == 0)
          InvalidSymbol();
        break;

      case kLsSlash:
        Consume();
        // '/' only ever starts a block comment; it is never a token of its own.
        if (c != '*') InvalidSymbol();
        state = kLsComment;
        break;

      case kLsComment:
        Consume();
        if (c == '\r')
          state = kLsCommentCR;
        else if (c == '*')
          state = kLsCommentStar;
        break;

      case kLsCommentCR:
        Consume();
        // After a CR, another CR keeps waiting for LF, a '*' may begin the end mark, and anything
        // else is plain comment text.
        if (c == '\n') {
          CountLine();
          state = kLsComment;
        } else if (c == '*') {
          state = kLsCommentStar;
        } else if (c != '\r') {
          state = kLsComment;
        }
        break;

      case kLsCommentStar:
        Consume();
        if (c == '/')
          state = kLsSeparator;
        else if (c == '\r')
          state = kLsCommentCR;
        else if (c != '*')
          state = kLsComment;
        break;

      default:
        throw TSieveError("Unexpected state in LGetToken - " + LexStateName(state));
    }
  }
}

void TSieveLexer::ReadString() {
  // The pending state is taken over and cleared first, so a string body is read at most once, even
  // when reading it throws.
  int state = pending_string_;
  pending_string_ = kLsEof;
  value_.clear();
  // Whether a line break of a multi-line string waits to be added: it is not part of the value
  // when the next line ends the string.
  bool line_break = false;
  auto add_line_break = [&] {
    if (line_break) value_ += "\r\n";
    line_break = false;
  };
  for (;;) {
    uint8_t c = 0;
    if (!Peek(c)) throw TSieveError("Unexpected end-of-file while reading string value");
    Consume();
    switch (state) {
      case kLsQString:
      case kLsQStringCR:
        // A quoted string keeps CR and LF as they stand. kLsQStringCR only remembers a CR, so that
        // the LF after it counts a line.
        if (c == '"') return;
        if (c == '\\') {
          state = kLsQStringBSlash;
          break;
        }
        value_ += static_cast<char>(c);
        if (c == '\r') {
          state = kLsQStringCR;
        } else {
          if (c == '\n' && state == kLsQStringCR) CountLine();
          state = kLsQString;
        }
        break;

      case kLsQStringBSlash:
        // The character after a backslash is kept as it is and the backslash is dropped, so an
        // escaped quote does not end the string. An escaped CR still lets its LF count a line.
        value_ += static_cast<char>(c);
        state = c == '\r' ? kLsQStringCR : kLsQString;
        break;

      case kLsTextWS:
        // After text: only blanks and an optional # comment may come before the CR LF that starts
        // the body.
        if (c == '\t' || c == ' ') break;
        if (c == '#')
          state = kLsTextHashComment;
        else if (c == '\r')
          state = kLsTextCR;
        else
          InvalidSymbol();
        break;

      case kLsTextHashComment:
        if (c == '\r')
          state = kLsTextCR;
        else if (c == '\n' || c == 0)
          InvalidSymbol();
        break;

      case kLsTextCR:
        if (c != '\n') InvalidSymbol();
        CountLine();
        // The first line may end the string or be dot-stuffed like every other line.
        state = kLsMLineCRLF;
        break;

      case kLsMLine:
        // The characters of a body line go straight into the value; a bare LF or a NUL is
        // rejected.
        if (c == '\r')
          state = kLsMLineCR;
        else if (c == '\n' || c == 0)
          InvalidSymbol();
        else
          value_ += static_cast<char>(c);
        break;

      case kLsMLineCR:
        if (c != '\n') InvalidSymbol();
        CountLine();
        // The line break is held back until the next line shows it is not the closing '.' line.
        line_break = true;
        state = kLsMLineCRLF;
        break;

      case kLsMLineCRLF:
        // A '.' at the start of a line may close the string; the decision waits for the next
        // character.
        if (c == '.') {
          state = kLsMLineCRLFDot;
          break;
        }
        if (c == '\n' || c == 0) InvalidSymbol();
        // Body lines 'a', '' and '.' give 'a' plus one CR LF. The empty line's CR adds the break
        // held from 'a' and then holds its own, which the closing line drops.
        add_line_break();
        if (c == '\r') {
          state = kLsMLineCR;
        } else {
          value_ += static_cast<char>(c);
          state = kLsMLine;
        }
        break;

      case kLsMLineCRLFDot:
        if (c == '\r') {
          state = kLsMLineCRLFDotCR;
          break;
        }
        if (c == '\n' || c == 0) InvalidSymbol();
        add_line_break();
        value_ += '.';
        // Dot-stuffing: '..' at the start of a line gives a single '.', while '.x' keeps both
        // characters.
        if (c != '.') value_ += static_cast<char>(c);
        state = kLsMLine;
        break;

      case kLsMLineCRLFDotCR:
        if (c != '\n') InvalidSymbol();
        CountLine();
        // The closing line's CR LF ends the string, and whatever follows is left for the next
        // token.
        return;

      default:
        throw TSieveError("Unexpected state in LGetString - " + LexStateName(state));
    }
  }
}

}  // namespace quillon::sieve
