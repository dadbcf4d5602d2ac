// Splits the input as a Unix mailbox and parses every message. Besides memory faults, a finding is
// a message longer than the mailbox can account for, or an empty mailbox that yields messages.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/stream.h"
#include "mailtools/message/rfc_message_parser.h"
#include "mailtools/message/unix_mbox_reader.h"
#include "testsupport/fuzz_check.h"

namespace {

using quillon::testing::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillon;
  TMemoryStream source;
  source.WriteBuffer(data, static_cast<int64_t>(size));
  source.SetPosition(0);
  TUnixMBoxReader reader;
  reader.Open(source);
  TMemoryStream message;
  double date = 0;
  int64_t total = 0;
  while (reader.ReadNext(message, date)) {
    Check(message.Position() == message.Size());
    // Every line gains at most one CR.
    total += message.Size();
    Check(total <= 2 * static_cast<int64_t>(size) + 2);
    Check(date == -1 || date > -700000);
    TRFCMessageParser parser;
    parser.Parse(message);
  }
  if (size < 5) Check(total == 0);
  return 0;
}
