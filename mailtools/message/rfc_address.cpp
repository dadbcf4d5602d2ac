/*
 * Splits one header address, or a comma- or semicolon-separated list of them, out of a token list
 * into display name, source route, local part, domain and comments. RfcParseAddress makes one pass
 * to find the terminator, the angle brackets, a group or route colon and the comments. It then
 * uses those positions to build each piece with the anonymous helpers. RfcParseAddressList calls
 * it repeatedly on the shared index and keeps only the addresses that yield something.
 */
#include "mailtools/message/rfc_address.h"

#include <string_view>

#include "foundation/ascii_text.h"

namespace quillon {

namespace {

// Puts a backslash before every character found in escaped; with the set "\"\\", the text a"b
// becomes a\"b.
void AppendEscaped(std::string& out, std::string_view text, std::string_view escaped) {
  for (char ch : text) {
    if (escaped.find(ch) != std::string_view::npos) out += '\\';
    out += ch;
  }
}

// The token as it would be written in a header: quoted strings in quotes, literals in brackets.
void AppendWritten(std::string& out, const TRFCToken& token) {
  switch (token.kind) {
    case TRFCTokenKind::kQuoted:
      out += '"';
      AppendEscaped(out, token.text, "\"\\");
      out += '"';
      break;
    case TRFCTokenKind::kLiteral:
      out += '[';
      AppendEscaped(out, token.text, "[]\\");
      out += ']';
      break;
    default:
      out += token.text;
  }
}

// A quoted local part keeps its quotes only where its text needs them ("a b"@c stays quoted,
// "abc"@d becomes abc@d).
void AppendMailboxToken(std::string& out, const TRFCToken& token) {
  if (token.kind == TRFCTokenKind::kQuoted) {
    // Starts false for empty text, so an empty quoted local part is written as "" rather than
    // vanishing.
    bool plain = !token.text.empty();
    for (char ch : token.text)
      if (static_cast<uint8_t>(ch) <= ' ' ||
          std::string_view("\"(),:;<>@[]\\").find(ch) != std::string_view::npos)
        plain = false;
    if (plain) {
      out += token.text;
      return;
    }
  }
  AppendWritten(out, token);
}

// Half-open range [from, to); comments are skipped here because RfcParseAddress gathers them
// separately into the comments field.
std::string JoinMailbox(const TRFCTokenList& tokens, int from, int to) {
  std::string out;
  for (int i = from; i < to; ++i)
    if (tokens[i].kind != TRFCTokenKind::kComment) AppendMailboxToken(out, tokens[i]);
  return out;
}

}  // namespace

std::string TRFCAddress::Mailbox() const {
  return domain.empty() ? local_part : local_part + "@" + domain;
}

bool RfcParseAddress(const TRFCTokenList& tokens, int& index, TRFCAddress& address) {
  address = TRFCAddress();
  const int count = tokens.Count();
  int display_start = index;
  // Token positions of the first "<", the first ">" after it, and the first ":" inside the
  // brackets; -1 means not seen.
  int open = -1, close = -1, route_colon = -1;
  int end = index;
  for (; end < count; ++end) {
    const TRFCToken& token = tokens[end];
    if (token.IsSpecial(',') || token.IsSpecial(';')) break;
    if (token.kind == TRFCTokenKind::kComment) {
      if (!address.comments.empty()) address.comments += ' ';
      address.comments += '(';
      AppendEscaped(address.comments, token.text, "()\\");
      address.comments += ')';
    } else if (token.IsSpecial(':')) {
      // A colon before any "<" ends a group name, so "Team: Ann <a@b>" gets display name Ann, and
      // "Team: x@y" gets local part x.
      if (open < 0)
        display_start = end + 1;
      else if (close < 0 && route_colon < 0)
        route_colon = end;
    } else if (token.IsSpecial('<')) {
      if (open < 0) open = end;
    } else if (token.IsSpecial('>')) {
      if (open >= 0 && close < 0) close = end;
    }
  }
  // Steps past the "," or ";" so the next call starts on the next address; at the end of the list
  // it stops at Count().
  index = end < count ? end + 1 : count;

  int first = display_start;
  int last = end;
  if (open >= 0) {
    first = open + 1;
    if (close >= 0) last = close;
    // The display name: whitespace runs between its tokens become single blanks.
    bool pending_blank = false;
    for (int i = display_start; i < open; ++i) {
      const TRFCToken& token = tokens[i];
      if (token.kind == TRFCTokenKind::kComment) {
        // A comment adds nothing to the name, but blank space after it still separates the words
        // around it.
        pending_blank = pending_blank || token.trailing > 0;
        continue;
      }
      if (pending_blank && !address.display_name.empty()) address.display_name += ' ';
      AppendWritten(address.display_name, token);
      pending_blank = token.trailing > 0;
    }
    // For "<@relay:x@y>" the tokens between "<" and the colon become the route, and the mailbox is
    // read from after the colon.
    if (route_colon >= 0 && route_colon < last) {
      address.route = JoinMailbox(tokens, first, route_colon);
      first = route_colon + 1;
    }
  }
  int at = -1;
  // The last "@" wins, so any earlier "@" stays inside the local part.
  for (int i = first; i < last; ++i)
    if (tokens[i].IsSpecial('@')) at = i;
  if (at >= 0) {
    address.local_part = JoinMailbox(tokens, first, at);
    address.domain = JoinMailbox(tokens, at + 1, last);
  } else {
    address.local_part = JoinMailbox(tokens, first, last);
  }
  address.display_name = std::string(Trim(address.display_name));
  address.comments = std::string(Trim(address.comments));
  return !address.display_name.empty() || !address.local_part.empty() || !address.domain.empty();
}

void RfcParseAddressList(const TRFCTokenList& tokens, int index, std::vector<TRFCAddress>& out) {
  while (index < tokens.Count()) {
    TRFCAddress address;
    // Entries that come out empty, such as the gap in "a@b,,c@d", are dropped while the index
    // still advances.
    if (RfcParseAddress(tokens, index, address)) out.push_back(std::move(address));
  }
}

}  // namespace quillon
