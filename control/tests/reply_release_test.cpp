// The exchanges of the control connection hand every delivered reply back to the reader, also
// when reading the reply throws: a reply kept would stall the reader for the rest of the
// connection.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/logon.h"
#include "control/run_jobs.h"
#include "drivers/remote_codes.h"
#include "testsupport/memory_channel.h"

namespace quillon {
namespace {

using testing::MemoryChannel;
using testing::Packet;
using testing::Params;

// Delivers its packets, but their payloads cannot be read.
class UnreadableReplies : public MemoryChannel {
 public:
  using MemoryChannel::MemoryChannel;
  TltldStream& ReplyBuffer() override { throw std::runtime_error("payload lost"); }
};

TEST(ReplyReleaseTest, AReplyThatCannotBeReadIsHandedBack) {
  struct Case {
    const char* name;
    std::vector<uint8_t> reply;  // one whose payload the exchange reads
    std::function<bool(TControlChannel&, std::string&)> exchange;
  };
  const Case cases[] = {
      {"run jobs, the server's text", Packet(1, kRemoteFailed, Params("busy")),
       [](TControlChannel& c, std::string& e) { return RunAllRemotePopJobs(c, e); }},
      {"logon, the server's challenge", Packet(1, kRemoteContinue, Params("<challenge>")),
       [](TControlChannel& c, std::string& e) {
         return RunMutualLogon(c, "postmaster", "secret", "<client>", e);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnreadableReplies channel(c.reply);
    std::string error;
    EXPECT_THROW(c.exchange(channel, error), std::runtime_error);
    EXPECT_EQ(channel.delivered, 1);
    EXPECT_EQ(channel.released, 1);
  }
}

}  // namespace
}  // namespace quillon
