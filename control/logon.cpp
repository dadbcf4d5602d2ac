/*
 * Runs the console's side of a two-round challenge-response logon and builds the proofs it uses.
 * RunMutualLogon sends the user and the client challenge, and AwaitReply expects kRemoteContinue
 * with the server's challenge. It then sends the client proof under the same id and expects
 * kRemoteOk with the server's proof. That proof is compared in constant time with one computed
 * locally. Each proof string is wiped once it has served.
 */
#include "control/logon.h"

#include <openssl/crypto.h>

#include <cstdlib>

#include "control/packet.h"
#include "drivers/remote_codes.h"
#include "foundation/error.h"
#include "foundation/hmac_md5.h"
#include "foundation/secret.h"

namespace quillon {

namespace {

enum class Step { kFirst, kSecond };

// Waits for the reply to `id` and reads its one string parameter when the code is the expected
// one. The reader is released on every path.
bool AwaitReply(TControlChannel& channel, uint32_t id, Step step, std::string& value,
                std::string& error) {
  if (!channel.WaitReply()) {
    error = kWaitingForDataFailed;
    return false;
  }
  // Taken only after a successful wait, because a failed wait delivered no reply to hand back.
  const TReplyLease lease(channel);
  const int32_t expected = step == Step::kFirst ? kRemoteContinue : kRemoteOk;
  // The id is checked before the code, so a stray reply fails as a mismatch whatever its code.
  if (channel.ReplyId() != id) {
    error = kPacketIdsMismatch;
    return false;
  }
  if (channel.ReplyCode() == expected) {
    if (ReadStrParam(channel.ReplyBuffer(), channel.ReplyLength(), value)) return true;
    error = kInvalidDataFormat;
  } else if (channel.ReplyCode() == kRemoteFailed) {
    error = kAuthenticationFailed;
  } else {
    error = step == Step::kFirst ? "Unexpected responce code (logon 1)"
                                 : "Unexpected responce code (logon 2)";
  }
  return false;
}

}  // namespace

std::string LogonChallenge(int64_t seconds, int64_t thread_id) {
  // With seconds 1000 and thread id -42, this gives "<1000.42>".
  return "<" + std::to_string(seconds) + "." + std::to_string(std::llabs(thread_id)) + ">";
}

std::string ClientLogonProof(std::string_view password, std::string_view client_challenge,
                             std::string_view server_challenge) {
  std::string text;
  // The challenges come in the opposite order from the server's proof and the suffix differs, so
  // the two proofs differ for the same password and challenges.
  text.append(client_challenge).append(server_challenge).append("CLIENT HELLO");
  return HmacMd5Hex(password, text);
}

std::string ServerLogonProof(std::string_view password, std::string_view client_challenge,
                             std::string_view server_challenge) {
  std::string text;
  text.append(server_challenge).append(client_challenge).append("SERVER HELLO");
  return HmacMd5Hex(password, text);
}

bool RunMutualLogon(TControlChannel& channel, std::string_view user, std::string_view password,
                    const std::string& client_challenge, std::string& error) {
  TExchange exchange(channel);
  const uint32_t id = channel.NextPacketId();
  if (!channel.SendRequest(id, kReqLogon, kLogonMechanism, user, client_challenge)) {
    error = kDataSendingError;
    return false;
  }
  std::string server_challenge;
  if (!AwaitReply(channel, id, Step::kFirst, server_challenge, error)) return false;

  std::string proof = ClientLogonProof(password, client_challenge, server_challenge);
  // The second round reuses the first round's id.
  bool sent = channel.SendRequest(id, kReqLogon, proof);
  Wipe(proof);
  if (!sent) {
    error = kDataSendingError;
    return false;
  }
  std::string server_proof;
  if (!AwaitReply(channel, id, Step::kSecond, server_proof, error)) return false;

  std::string expected = ServerLogonProof(password, client_challenge, server_challenge);
  // The sizes are compared first because CRYPTO_memcmp compares a fixed length, and the
  // constant-time compare does not reveal how many leading bytes matched.
  bool genuine = server_proof.size() == expected.size() &&
                 CRYPTO_memcmp(server_proof.data(), expected.data(), expected.size()) == 0;
  Wipe(expected);
  if (!genuine) {
    error = kServerFaked;
    return false;
  }
  return true;
}

}  // namespace quillon
