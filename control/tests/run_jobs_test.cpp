/*
 * Tests the job commands sent over a control channel. Each command sends one request with id 1 and
 * its own code: the run-all forms carry no payload, and the selected forms carry a blob of record
 * numbers. Each then waits for the matching reply. The failure table checks the text for a failed
 * send, no reply, a reply for another id, and server replies with and without text. The first two
 * tests also check that delivered replies were released.
 */
#include "control/run_jobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/packet.h"
#include "drivers/remote_codes.h"
#include "foundation/tld_params.h"
#include "testsupport/memory_channel.h"

namespace quillon {
namespace {

using testing::MemoryChannel;
using testing::Packet;
using testing::Params;

TEST(RunJobsTest, RequestsCarryTheirCodeAndTheSelectedRecordNumbers) {
  // Each record number takes four bytes, low byte first: 7 gives 7 0 0 0 and 0x01020304 gives 4 3
  // 2 1.
  const std::vector<uint8_t> blob = {7, 0, 0, 0, 4, 3, 2, 1};
  TltldStream expected_stream;
  // The expected payload is framed by WriteBlobParam itself, so the comparison follows that
  // function's framing rather than a hand-written copy.
  WriteBlobParam(expected_stream, blob.data(), static_cast<uint32_t>(blob.size()));
  const std::vector<uint8_t> expected(expected_stream.Memory(),
                                      expected_stream.Memory() + expected_stream.Position());
  // An empty selection is an empty blob.
  const std::vector<uint8_t> empty_blob = {0, 0, 0, 0};

  struct Case {
    const char* name;
    bool (*run)(TControlChannel&, std::string&);
    int32_t code;
    std::vector<uint8_t> payload;
  };
  const Case cases[] = {
      {"all remote POP", RunAllRemotePopJobs, kReqRunAllRemotePops, {}},
      {"all ETRN/ATRN", RunAllEtrnAtrnJobs, kReqRunAllEtrnAtrns, {}},
      {"selected remote POP",
       [](TControlChannel& c, std::string& e) {
         const std::vector<uint32_t> numbers = {7, 0x01020304};
         return RunSelectedRemotePopJobs(c, numbers, e);
       },
       kReqRunRemotePops, expected},
      {"selected ETRN/ATRN",
       [](TControlChannel& c, std::string& e) {
         const std::vector<uint32_t> numbers = {7, 0x01020304};
         return RunSelectedEtrnAtrnJobs(c, numbers, e);
       },
       kReqRunEtrnAtrns, expected},
      {"nothing selected",
       [](TControlChannel& c, std::string& e) { return RunSelectedEtrnAtrnJobs(c, {}, e); },
       kReqRunEtrnAtrns, empty_blob},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A single OK reply for id 1 lets every exchange succeed.
    MemoryChannel channel(Packet(1, kRemoteOk));
    std::string error;
    EXPECT_TRUE(c.run(channel, error));
    EXPECT_EQ(error, "");
    ASSERT_EQ(channel.sent.size(), 1u);
    EXPECT_EQ(channel.sent[0].id, 1u);
    EXPECT_EQ(channel.sent[0].code, c.code);
    EXPECT_EQ(channel.sent[0].payload, c.payload);
    EXPECT_EQ(channel.released, 1);
  }
}

TEST(RunJobsTest, FailuresGiveTheirTexts) {
  struct Case {
    const char* name;
    std::vector<uint8_t> reply;
    bool fail_send;
    const char* error;
  };
  // Any reply code other than OK fails with the server's text. When no non-empty text can be read,
  // the error is "Unspecified error"; a length word of 64 with one byte behind it counts as no
  // text.
  const Case cases[] = {
      {"send fails", Packet(1, 0), true, "Challenge sending failed"},
      {"no reply", {}, false, "Waiting for response failed"},
      {"reply for another id", Packet(2, 0), false, "Invalid response ID"},
      {"server text", Packet(1, 1, Params("Job is running already")), false,
       "Job is running already"},
      {"any other code", Packet(1, 42, Params("Odd")), false, "Odd"},
      {"no text", Packet(1, 1), false, "Unspecified error"},
      {"empty text", Packet(1, 1, Params("")), false, "Unspecified error"},
      {"text past the payload", Packet(1, 1, {0x40, 0, 0, 0, 'x'}), false, "Unspecified error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryChannel channel(c.reply);
    channel.fail_sends = c.fail_send;
    std::string error;
    EXPECT_FALSE(RunAllRemotePopJobs(channel, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(channel.released, channel.delivered);
  }
}

TEST(RunJobsTest, ASelectionTooLargeForOnePacketIsNotSent) {
  MemoryChannel channel(Packet(1, 0));
  // The numbers alone fill about kMaxPacketPayload bytes, and the blob's length word pushes the
  // request past the limit. The call fails with the send text before anything is sent.
  const std::vector<uint32_t> numbers(kMaxPacketPayload / 4, 1);
  std::string error;
  EXPECT_FALSE(RunSelectedRemotePopJobs(channel, numbers, error));
  EXPECT_EQ(error, "Challenge sending failed");
  EXPECT_TRUE(channel.sent.empty());
}

}  // namespace
}  // namespace quillon
