#pragma once
// Encoded words in header values (RFC 2047): "=?" charset "?" B or Q "?" text "?=", which carry
// text of another character set in plain ASCII. Used where a header value is shown or written
// into a text of our own, such as the name of a part in an anti-virus notice.

#include <string>
#include <string_view>

namespace quillon {

// The value with every well-formed encoded word replaced by its text in the ANSI code page.
//  B is base64 (a last group may lack its "=" padding); Q is the quoted-printable form in which
//  "_" stands for a blank and "=" is followed by two hexadecimal digits.
//  Charsets (any case; an RFC 2231 language suffix "*lang" is ignored): UTF-8 and UTF-7 go
//  through the code page conversions of foundation, ISO-8859-1 is widened and converted; the
//  bytes of every other charset (US-ASCII and the code page's own among them) are kept.
//  White space (blanks, tabs, CR, LF) between two encoded words is dropped, so a text split over
//  several words comes out whole; white space next to plain text is kept.
//  A malformed word (no closing "?=", an encoding other than B or Q, an empty charset, a bad
//  base64 or "=" sequence) is not decoded: it stays in the result as it was written.
std::string RfcDecodeEncodedWords(std::string_view value);

}  // namespace quillon
