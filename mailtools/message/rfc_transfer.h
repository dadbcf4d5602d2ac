#pragma once
// The content transfer encodings of message parts: quoted-printable, base64 and the uuencode
// family, decoded line by line from a stream and encoded into one.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/stream.h"

namespace quillon {

// Each decoder reads source from its position to its end and writes the bytes to out.
void RfcDecodeQuotedPrintable(TStream& source, TStream& out);
void RfcDecodeBase64(TStream& source, TStream& out);
// True when the data ended properly: a line of count 0 followed by an "end" line. A count or
// line that breaks off ends the decoding with what was written so far. file_name receives the
// last path component of the "begin" line's name (empty when there was none).
bool RfcDecodeUuencode(TStream& source, TStream& out, std::string* file_name = nullptr);

// Decodes by encoding key (rfc_keys); any other encoding is copied unchanged.
void RfcDecodeContent(uint32_t encoding_key, TStream& source, TStream& out);

// Writes source (from its position to its end) in the encoding followed by CR LF. With a file
// name, uuencoded data is framed by "begin 644 NAME" and "end". A stream's failure is swallowed:
// out then holds what was written before it. Running out of memory is not a stream's failure and
// reaches the caller.
void RfcEncodeContent(uint32_t encoding_key, TStream& source, TStream& out,
                      std::string_view file_name = {});

// The quoted-printable form of bytes without the final CR LF.
std::string RfcEncodeQuotedPrintable(std::string_view bytes);

}  // namespace quillon
