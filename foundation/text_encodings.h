#pragma once
// Conversions of text between the encodings the mail tools meet and the system's ANSI code page,
// and the folder-name form of wide names (RFC 3501 modified UTF-7).

#include <string>
#include <string_view>

namespace quillon {

// Text in UTF-8 (utf8 set) or UTF-7 (RFC 2152) to the ANSI code page; characters the page lacks
// become its default character.
//  UTF-8: two- and three-byte sequences give one UTF-16 unit; four-, five- and six-byte leads
//  (240 to 253) give a blank and pass over their continuation bytes; a zero byte, or a sequence
//  that decodes to zero, gives a blank. A lead byte whose continuation bytes are missing or are
//  not of the form 10xxxxxx stands for itself, like every other byte.
//  UTF-7: a text without "+" is returned as it is. Elsewhere bytes are copied; "+" starts a run of
//  base64 characters that ends at the first other character, a "-" there being consumed. The run
//  is big-endian UTF-16 (an odd last byte gives a blank, a zero unit a blank). An empty run keeps
//  its "+", so "+-" gives "+".
std::string Utf7ToAnsi(std::string_view text, bool utf8);

// One 8-bit character per UTF-16 unit: units below 128 (below 256 when fill's top bit is set) are
// kept, U+00A0 becomes a blank, every other unit becomes fill.
std::string WideToNarrow(std::u16string_view text, char fill);

// The folder-name form: ASCII is copied, "&" becomes "&-", each run of non-ASCII units becomes
// "&", the folder-name base64 of its big-endian bytes without trailing "=", and "-".
std::string ImapUtf7Encode(std::u16string_view name);

// Reverses ImapUtf7Encode: "&-" gives "&"; "&" starts a run of folder-name base64 characters that
// ends at the first other character, a "-" there being consumed (an odd last byte is dropped); an
// "&" with no run stays; every other byte is widened unchanged.
std::u16string ImapUtf7Decode(std::string_view name);

}  // namespace quillon
