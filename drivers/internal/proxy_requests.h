#pragma once
// Inside the remote driver only (proxy_*.cpp): how its files build requests and take replies.
// The holder's request templates are defined here because the holder's operations are spread
// over several files (records and batches, large fields, the option mirror, handle frees).

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "drivers/control_channel.h"
#include "drivers/driver_hooks.h"
#include "drivers/proxy_drv_holder.h"
#include "drivers/remote_codes.h"
#include "foundation/tld_params.h"

namespace quillon::proxy {

inline constexpr char kInvalidDataFormat[] = "Invalid data format";
inline constexpr char kDataSendingError[] = "Data sending error";
inline constexpr char kPacketIdsMismatch[] = "Packet IDs mismatch";

// InsertRecord and UpdateRecord report success as 0.
inline constexpr int32_t kFailed = -1;

// The parameters every request carries before its own: the remote driver id (int).
inline constexpr uint32_t kIdParamSize = 8;

// A reply whose data cannot be read: reported, and the request fails.
inline bool Malformed() {
  ReportToErrorHook(kInvalidDataFormat);
  return false;
}

// A reply to another request: the server's replies are no longer in step with the requests.
inline bool OutOfStep() {
  ReportToErrorHook(kPacketIdsMismatch);
  return false;
}

// A blob of server handles; an empty list is a blob of 0 bytes, not nothing.
inline void WriteHandles(TltldStream& stream, const std::vector<uint8_t>& handles) {
  static const uint8_t kNone = 0;
  WriteBlobParam(stream, handles.empty() ? &kNone : handles.data(),
                 static_cast<uint32_t>(handles.size()));
}

}  // namespace quillon::proxy

namespace quillon {

// Marks an exchange under way: server handles freed meanwhile wait until it is over, so that a
// 513 request never goes out between a request and its replies.
class TProxyDrvHolder::TBusy {
 public:
  explicit TBusy(TProxyDrvHolder& holder) : holder_(holder) { ++holder_.busy_; }
  ~TBusy() {
    if (--holder_.busy_ != 0) return;
    try {
      bool due = false;
      {
        std::lock_guard lock(holder_.frees_guard_);
        due = holder_.pending_frees_.size() > kFreeHandlesThreshold;
      }
      if (due) holder_.SendPendingFrees();
    } catch (...) {
      // The handles stay listed for the next time.
    }
  }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;

 private:
  TProxyDrvHolder& holder_;
};

template <typename Build>
uint32_t TProxyDrvHolder::SendCall(int32_t code, Build&& build) {
  TltldStream& stream = StartRequest();
  build(stream);
  if (stream.Position() > kMaxPacketPayload) {
    ReportToErrorHook(proxy::kDataSendingError);
    return 0;
  }
  const uint32_t id = channel_.NextPacketId();
  return channel_.SendBuiltRequest(id, code) ? id : 0;
}

template <typename Build, typename Read>
bool TProxyDrvHolder::Call(int32_t code, Build&& build, Read&& read) {
  TBusy busy(*this);
  TExchange exchange(channel_);
  const uint32_t id = SendCall(code, build);
  if (id == 0 || !channel_.WaitReply()) return false;
  TReplyLease lease(channel_);
  if (channel_.ReplyId() != id) return proxy::OutOfStep();
  if (channel_.ReplyCode() != kRemoteOk) return false;
  TltldStream& reply = channel_.ReplyBuffer();
  reply.SetPosition(0);
  return read(reply, static_cast<int64_t>(channel_.ReplyLength()));
}

template <typename Build>
bool TProxyDrvHolder::CallForInt(int32_t code, Build&& build, int32_t& value) {
  return Call(code, std::forward<Build>(build), [&](TltldStream& r, int64_t limit) {
    return ReadIntParam(r, limit, value) || proxy::Malformed();
  });
}

template <typename Build, typename Read>
bool TProxyDrvHolder::CallList(int32_t code, Build&& build, Read&& read) {
  TBusy busy(*this);
  TExchange exchange(channel_);
  const uint32_t id = SendCall(code, build);
  if (id == 0) return false;
  bool all_read = true;
  for (;;) {
    if (!channel_.WaitReply()) return false;
    TReplyLease lease(channel_);
    if (channel_.ReplyId() != id) return proxy::OutOfStep();
    const int32_t reply_code = channel_.ReplyCode();
    if (reply_code != kRemoteOk && reply_code != kRemoteElement) return false;
    TltldStream& reply = channel_.ReplyBuffer();
    reply.SetPosition(0);
    all_read = read(reply, static_cast<int64_t>(channel_.ReplyLength())) && all_read;
    if (reply_code == kRemoteOk) return all_read;
  }
}

template <typename Build>
bool TProxyDrvHolder::Post(int32_t code, Build&& build) {
  TBusy busy(*this);
  // Nobody waits for the reply, so an exchange sent ahead may stay open: its replies come first.
  std::lock_guard exchange(channel_.ExchangeMutex());
  TltldStream& stream = StartRequest();
  build(stream);
  // Checked before the id is abandoned: an id abandoned but never sent would hold up the
  // discarding of every later abandoned reply.
  if (stream.Position() > kMaxPacketPayload) {
    ReportToErrorHook(proxy::kDataSendingError);
    return false;
  }
  const uint32_t id = channel_.NextPacketId();
  channel_.Abandon(id);
  return channel_.SendBuiltRequest(id, code);
}

}  // namespace quillon
