// Parses the input as one message and decodes every part; also feeds it to the header value
// readers and the transfer encodings. Besides memory faults and runaway recursion, a finding is a
// part whose bytes lie outside the message, or an encoding round trip that changes the bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/stream.h"
#include "mailtools/message/rfc_address.h"
#include "mailtools/message/rfc_date.h"
#include "mailtools/message/rfc_key.h"
#include "mailtools/message/rfc_message_parser.h"
#include "mailtools/message/rfc_transfer.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace quillon;

using quillon::testing::Check;

std::string Bytes(TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<size_t>(stream.Size()));
}

void WalkParts(const TRFCMessagePart& part, int64_t total, int depth) {
  Check(depth <= 4 * TRFCMessageParser::kMaxNesting + 8);
  const int64_t start = part.AbsoluteOffset();
  Check(start >= 0 && part.size >= 0 && part.header_size >= 0);
  Check(start + part.size <= total);
  Check(part.SourceStream() != nullptr);
  TMemoryStream decoded;
  TRFCMessageParser::DecodePart(part, decoded);
  for (int i = 0; i < part.ChildCount(); ++i) WalkParts(part.Part(i), total, depth + 1);
}

void Message(std::string_view text) {
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  std::unique_ptr<TRFCMessage> message = RfcParseMessage(stream);
  Check(message->size == static_cast<int64_t>(text.size()));
  WalkParts(message->Root(), static_cast<int64_t>(text.size()), 0);
  TRFCMessage copy;
  copy.Assign(message.get());
  message.reset();
  WalkParts(copy.Root(), static_cast<int64_t>(text.size()), 0);
}

void Values(std::string_view text) {
  TRFCTokenList tokens;
  RfcTokenise(text, tokens, "/=");
  for (int i = 0; i < tokens.Count(); ++i)
    Check(tokens[i].position >= 0 && static_cast<size_t>(tokens[i].position) < text.size());
  std::vector<TRFCAddress> addresses;
  RfcParseAddressList(tokens, 0, addresses);
  int index = 0;
  RfcParseDate(tokens, index, 0);
  Check(index >= 0 && index <= tokens.Count());
}

std::string RoundTrip(uint32_t encoding, std::string_view bytes) {
  TMemoryStream in;
  in.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  in.SetPosition(0);
  TMemoryStream encoded;
  RfcEncodeContent(encoding, in, encoded, "name");
  encoded.SetPosition(0);
  TMemoryStream decoded;
  RfcDecodeContent(encoding, encoded, decoded);
  return Bytes(decoded);
}

void Encodings(std::string_view bytes) {
  Check(RoundTrip(rfc_keys::kBase64, bytes) == bytes);
  Check(RoundTrip(rfc_keys::kUuencode, bytes) == bytes);
  // Encoding ends the text with a line break of its own, which decoding keeps.
  Check(RoundTrip(rfc_keys::kQuotedPrintable, bytes) == std::string(bytes) + "\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Message(text);
  Values(text.substr(0, 4096));
  Encodings(text.substr(0, 4096));
  return 0;
}
