/*
 * Sends the four run-jobs commands through one routine that shares the request and reply handling.
 * The selected variants encode their record numbers as consecutive little-endian 32-bit values
 * inside one blob parameter; the others send no parameter. The reply must carry the request's own
 * id. Code 0 is success, and any other code takes its text from the reply's string parameter, with
 * a fixed fallback.
 */
#include "control/run_jobs.h"

#include <vector>

#include "control/packet.h"
#include "drivers/remote_codes.h"
#include "foundation/little_endian.h"
#include "foundation/tld_params.h"

namespace quillon {

namespace {

// Sends the command (with one blob of 32-bit record numbers when `selected` is given) and reads
// the verdict: code 0, or the server's text.
bool RunJobs(TControlChannel& channel, int32_t code, const std::span<const uint32_t>* selected,
             std::string& error) {
  TExchange exchange(channel);
  // The id is taken before the request is built so the reply can be matched against it.
  const uint32_t id = channel.NextPacketId();
  TltldStream& request = channel.BeginRequest();
  if (selected) {
    // Four bytes per number: three record numbers make a 12-byte blob.
    std::vector<uint8_t> numbers(selected->size() * 4);
    for (size_t i = 0; i < selected->size(); ++i) StoreLe32(numbers.data() + i * 4, (*selected)[i]);
    // An empty selection is an empty blob, not a missing one.
    static const uint8_t kNone = 0;
    // With no numbers, the pointer to kNone is passed with length 0, so the blob is written
    // without a null data pointer.
    WriteBlobParam(request, numbers.empty() ? &kNone : numbers.data(),
                   static_cast<uint32_t>(numbers.size()));
  }
  if (!channel.SendBuiltRequest(id, code)) {
    error = "Challenge sending failed";
    return false;
  }
  if (!channel.WaitReply()) {
    error = "Waiting for response failed";
    return false;
  }
  // The lease is held while the reply fields below are read.
  const TReplyLease lease(channel);
  // A reply carrying another request's id is refused even if its code is 0.
  if (channel.ReplyId() != id) {
    error = "Invalid response ID";
    return false;
  }
  if (channel.ReplyCode() == kRemoteOk) return true;
  std::string text;
  // A string parameter that cannot be read, or that is empty, falls back to the generic text.
  if (ReadStrParam(channel.ReplyBuffer(), channel.ReplyLength(), text) && !text.empty()) {
    error = text;
  } else {
    error = "Unspecified error";
  }
  return false;
}

}  // namespace

bool RunAllRemotePopJobs(TControlChannel& channel, std::string& error) {
  return RunJobs(channel, kReqRunAllRemotePops, nullptr, error);
}

bool RunAllEtrnAtrnJobs(TControlChannel& channel, std::string& error) {
  return RunJobs(channel, kReqRunAllEtrnAtrns, nullptr, error);
}

bool RunSelectedRemotePopJobs(TControlChannel& channel, std::span<const uint32_t> record_numbers,
                              std::string& error) {
  return RunJobs(channel, kReqRunRemotePops, &record_numbers, error);
}

bool RunSelectedEtrnAtrnJobs(TControlChannel& channel, std::span<const uint32_t> record_numbers,
                             std::string& error) {
  return RunJobs(channel, kReqRunEtrnAtrns, &record_numbers, error);
}

}  // namespace quillon
