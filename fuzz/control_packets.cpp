// Feeds the input to the console's side of the control protocol as if a server had sent it: the
// packet reader with a list of abandoned ids, the parameter readers over each delivered payload,
// the logon and the run-jobs exchanges, and the local connection parameters file. A delivered
// payload longer than the limit, a reader that moves past the payload, a delivered packet that
// is not handed back, or a crash is a finding.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/local_params.h"
#include "control/logon.h"
#include "control/packet_reader.h"
#include "control/run_jobs.h"
#include "foundation/error.h"
#include "foundation/tld_params.h"
#include "testsupport/fuzz_check.h"
#include "testsupport/memory_channel.h"

namespace {

using namespace quillon;

using quillon::testing::Check;

// Byte 0: how many abandoned ids follow (4 bytes each, at most 4); then the packets.
void ReadPackets(const uint8_t* data, size_t size) {
  if (size < 1) return;
  size_t count = data[0] % 5;
  ++data;
  --size;
  TAbandonedIds abandoned;
  for (size_t i = 0; i < count && size >= 4; ++i, data += 4, size -= 4)
    abandoned.Add(static_cast<uint32_t>(data[0] | data[1] << 8 | data[2] << 16) |
                  static_cast<uint32_t>(data[3]) << 24);

  TMemoryByteSource source(data, size);
  TltldStream buffer;
  for (;;) {
    TPacketHeader header;
    std::string error;
    if (!ReadDeliverablePacket(source, abandoned, header, buffer, error)) {
      Check(!error.empty());
      return;
    }
    Check(header.id != kKeepAliveId && header.length <= kMaxPacketPayload);
    Check(buffer.Position() == 0 && buffer.Size() >= header.length);
    // Every reader, in turn, until one refuses: none may pass the payload's end.
    const int64_t limit = header.length;
    for (int step = 0;; ++step) {
      const int64_t before = buffer.Position();
      bool ok = false;
      try {
        switch (step % 4) {
          case 0: {
            int32_t value;
            ok = ReadIntParam(buffer, limit, value);
            break;
          }
          case 1: {
            std::string text;
            ok = ReadStrParam(buffer, limit, text);
            break;
          }
          case 2: {
            TGuid guid;
            ok = ReadGuidParam(buffer, limit, guid);
            break;
          }
          case 3: {
            int64_t value;
            ok = ReadInt64Param(buffer, limit, value);
            break;
          }
        }
      } catch (const Error&) {
        ok = false;
      }
      if (!ok) {
        Check(buffer.Position() == before);
        break;
      }
      Check(buffer.Position() > before && buffer.Position() <= limit);
    }
  }
}

void RunExchanges(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  {
    testing::MemoryChannel channel(bytes);
    std::string error;
    bool ok = RunMutualLogon(channel, "admin", "password", "<1.2>", error);
    Check(ok == error.empty());
    Check(channel.released == channel.delivered);
    Check(error.find("password") == std::string::npos);
  }
  {
    testing::MemoryChannel channel(bytes);
    std::string error;
    const uint32_t jobs[] = {1, 2, 3};
    bool ok = RunSelectedEtrnAtrnJobs(channel, jobs, error);
    Check(ok == error.empty());
    Check(channel.released == channel.delivered);
  }
}

void ParseLocalParams(const uint8_t* data, size_t size) {
  TLocalConnParams params;
  if (ParseLocalConnParams(data, size, params))
    Check(10 + params.user.size() + params.password.size() <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadPackets(data, size);
  RunExchanges(data, size);
  ParseLocalParams(data, size);
  return 0;
}
