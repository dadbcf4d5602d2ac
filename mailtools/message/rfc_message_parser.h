#pragma once
// Reads one message from a stream into a TRFCMessage: the top-level header, the MIME part tree
// (multipart bodies split at their boundaries, nested multiparts and embedded messages parsed in
// turn) and the offsets that let a part's content be decoded later. Malformed input is never
// refused: lines that are no header fields are skipped, unbalanced multiparts end at the end of
// the stream, unknown dates become the current time.

#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/stream.h"
#include "mailtools/message/rfc_message.h"
#include "mailtools/message/rfc_text_reader.h"

namespace quillon {

class TRFCMessageParser : public TRFCTextReader {
 public:
  // Multiparts and embedded messages nested deeper than this stay opaque parts (no children, no
  // embedded message), so hostile nesting cannot exhaust the stack or the time.
  static constexpr int kMaxNesting = 24;

  // Describes the whole stream from offset 0 (wherever it is positioned). The message keeps a
  // pointer to the stream, which must outlive it for decoding. The parser keeps the message
  // until the next Parse or TakeMessage.
  TRFCMessage& Parse(TStream& stream);
  std::unique_ptr<TRFCMessage> TakeMessage() { return std::move(message_); }

  // Writes the decoded content of a part (the bytes after its header) to out by its encoding.
  // False, with nothing written, when the part has no content or its message has no stream.
  static bool DecodePart(const TRFCMessagePart& part, TStream& out);
  // Writes the input from its position to its end in the encoding, then CR LF. Never raises.
  static void EncodePart(uint32_t encoding_key, TStream& in, TStream& out,
                         std::string_view file_name = {});

 private:
  // Parses the text of length bytes at base in top into message (depth counts the enclosing
  // messages and multiparts).
  static void ParseText(TRFCMessage& message, TStream& top, int64_t base, int64_t length,
                        int depth);

  std::unique_ptr<TRFCMessage> message_;
};

// One message parsed from the whole stream.
std::unique_ptr<TRFCMessage> RfcParseMessage(TStream& stream);

}  // namespace quillon
