/*
 * Tests the mutual CRAM-MD5 logon: the challenge format, the two HMAC-MD5 proofs, and
 * RunMutualLogon over a MemoryChannel that plays back scripted server replies. The client's first
 * request names the method, the user and its own challenge. The server answers with its challenge,
 * the client sends its proof, and the server's proof must equal the one the client computes. The
 * table covers every outcome at both steps, and each case also checks the packets sent, that each
 * delivered packet was released, and that the password is absent from the error.
 */
#include "control/logon.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "drivers/remote_codes.h"
#include "foundation/hmac_md5.h"
#include "testsupport/memory_channel.h"

namespace quillon {
namespace {

using testing::Concat;
using testing::MemoryChannel;
using testing::Packet;
using testing::Params;

// The client challenge is passed in whole, so the exchange is repeatable without depending on the
// clock.
constexpr char kClientChallenge[] = "<1700000000.4242>";
constexpr char kServerChallenge[] = "<server@example>";
constexpr char kPassword[] = "pa55word";

TEST(LogonProofTest, ProofsAreKeyedHmacOverBothChallengesInTheirOrder) {
  // The sign of the second argument is dropped: 1700000000 and -4242 give "<1700000000.4242>".
  EXPECT_EQ(LogonChallenge(1700000000, -4242), "<1700000000.4242>");
  // The client's proof covers its own challenge, then the server's, then a fixed text. The
  // server's proof reverses the challenges and uses another text, so the two proofs differ for the
  // same password and challenges.
  EXPECT_EQ(ClientLogonProof("key", "<c>", "<s>"), HmacMd5Hex("key", "<c><s>CLIENT HELLO"));
  EXPECT_EQ(ServerLogonProof("key", "<c>", "<s>"), HmacMd5Hex("key", "<s><c>SERVER HELLO"));
  // RFC 2202 case 2 checks the HMAC itself.
  EXPECT_EQ(HmacMd5Hex("Jefe", "what do ya want for nothing?"), "750c783e6ab0b503eaa86e310a5db738");
  // An empty password is a key of zeros, still a full proof.
  EXPECT_EQ(ClientLogonProof("", "<c>", "<s>").size(), 32u);
}

// The server's first reply, code 2 carrying its challenge, answers request id 1, which is the id
// the logon uses.
std::vector<uint8_t> Challenge(uint32_t id = 1) {
  return Packet(id, 2, Params(kServerChallenge));
}

// The server's second reply, code 0 carrying the proof made from the right password.
std::vector<uint8_t> GoodServerProof(uint32_t id = 1) {
  return Packet(id, 0, Params(ServerLogonProof(kPassword, kClientChallenge, kServerChallenge)));
}

TEST(LogonTest, OutcomesOfEveryReply) {
  struct Case {
    const char* name;
    std::vector<uint8_t> replies;
    const char* error;  // empty for success
    int packets_sent;
  };
  // Replies are consumed in order, and packets with id 0 are passed over. packets_sent is 1 when
  // the first reply already decides the outcome. "challenge longer than the payload" has a length
  // word of 16 with only two bytes behind it.
  const Case cases[] = {
      {"success", Concat({Challenge(), GoodServerProof()}), "", 2},
      {"success after a keep-alive reply", Concat({Packet(0, 0), Challenge(), GoodServerProof()}),
       "", 2},
      {"no reply", {}, "Waiting for data failed", 1},
      {"first reply for another id", Concat({Challenge(7)}), "Packet IDs mismatch", 1},
      {"user refused", Packet(1, 1), "Authentication failed", 1},
      {"unexpected first code", Packet(1, 0), "Unexpected responce code (logon 1)", 1},
      {"challenge missing", Packet(1, 2), "Invalid data format", 1},
      {"challenge longer than the payload", Packet(1, 2, {0x10, 0, 0, 0, 'a', 'b'}),
       "Invalid data format", 1},
      {"no second reply", Challenge(), "Waiting for data failed", 2},
      {"second reply for another id", Concat({Challenge(), GoodServerProof(2)}),
       "Packet IDs mismatch", 2},
      {"proof refused", Concat({Challenge(), Packet(1, 1)}), "Authentication failed", 2},
      {"unexpected second code", Concat({Challenge(), Packet(1, 2, Params("x"))}),
       "Unexpected responce code (logon 2)", 2},
      {"server proof missing", Concat({Challenge(), Packet(1, 0)}), "Invalid data format", 2},
      {"forged server proof",
       Concat(
           {Challenge(),
            Packet(1, 0, Params(ServerLogonProof("other", kClientChallenge, kServerChallenge)))}),
       "Authentication failed. Server FAKED!", 2},
      {"server proof in upper case",
       Concat({Challenge(), Packet(1, 0, Params([] {
                                     // Upper-casing the correct hex proof must fail, so the proof
                                     // comparison is exact and not case-insensitive.
                                     std::string proof = ServerLogonProof(
                                         kPassword, kClientChallenge, kServerChallenge);
                                     for (char& c : proof) c = static_cast<char>(std::toupper(c));
                                     return proof;
                                   }()))}),
       "Authentication failed. Server FAKED!", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryChannel channel(c.replies);
    std::string error;
    const bool ok = RunMutualLogon(channel, "postmaster", kPassword, kClientChallenge, error);
    // An empty expected error marks the success cases.
    EXPECT_EQ(ok, *c.error == '\0');
    EXPECT_EQ(error, c.error);
    // Every delivered packet was handed back.
    EXPECT_EQ(channel.released, channel.delivered);
    ASSERT_EQ(static_cast<int>(channel.sent.size()), c.packets_sent);
    // Both requests reuse id 1 and the logon request code. Only the first one names the method and
    // the user.
    EXPECT_EQ(channel.sent[0].id, 1u);
    EXPECT_EQ(channel.sent[0].code, kReqLogon);
    EXPECT_EQ(channel.sent[0].payload, Params("MUTUAL-CRAM-MD5", "postmaster", kClientChallenge));
    if (c.packets_sent == 2) {
      EXPECT_EQ(channel.sent[1].id, 1u);
      EXPECT_EQ(channel.sent[1].code, kReqLogon);
      EXPECT_EQ(channel.sent[1].payload,
                Params(ClientLogonProof(kPassword, kClientChallenge, kServerChallenge)));
    }
    // Nothing secret in the text.
    EXPECT_EQ(error.find(kPassword), std::string::npos);
  }
}

// With every send failing, the queued replies are never used and the error is the send error.
TEST(LogonTest, AFailedSendIsReported) {
  MemoryChannel channel(Concat({Challenge(), GoodServerProof()}));
  channel.fail_sends = true;
  std::string error;
  EXPECT_FALSE(RunMutualLogon(channel, "postmaster", kPassword, kClientChallenge, error));
  EXPECT_EQ(error, "Data sending error");
}

}  // namespace
}  // namespace quillon
