#pragma once
// What the remote driver needs of the control connection: packets of (id, code, payload) whose
// payload is a parameter list, one request waiting at a time, and a receive buffer handed back
// and forth with the connection's reader. The control connection implements it; tests replace it
// with a scripted peer.

#include <cstdint>
#include <memory>
#include <mutex>

#include "drivers/driver_registry.h"
#include "foundation/tld_params.h"
#include "foundation/tld_stream.h"

namespace quillon {

// A request sent ahead of need whose replies are still to come (a batch of records read ahead).
// Its replies must be taken before any other request waits for its own.
class TExchangeAhead {
 public:
  // subject: what the exchange is about (a data set), for its sender to recognise it.
  explicit TExchangeAhead(const void* subject) : subject_(subject) {}
  virtual ~TExchangeAhead() = default;
  // Takes the replies; called with the exchange lock held.
  virtual void Finish() = 0;
  const void* Subject() const { return subject_; }

 private:
  const void* subject_;
};

class TControlChannel : public TRegistryConnection {
 public:
  // Held from building a request to taking its last reply, so that requests from two threads
  // never take each other's replies. Recursive, because finishing an exchange sent ahead may
  // queue handle frees that go out at once.
  std::recursive_mutex& ExchangeMutex() { return exchange_; }
  // Keeps an exchange sent ahead; one at most (a second finishes the first).
  void SetAhead(std::unique_ptr<TExchangeAhead> ahead) {
    FinishAhead();
    ahead_ = std::move(ahead);
  }
  // The exchange sent ahead, or nullptr.
  TExchangeAhead* Ahead() const { return ahead_.get(); }
  // Hands the exchange sent ahead to a caller that takes its replies itself.
  std::unique_ptr<TExchangeAhead> TakeAhead() { return std::move(ahead_); }
  // Takes the replies of the exchange sent ahead, if any. Called with the exchange lock held
  // before a request that waits for replies.
  void FinishAhead() {
    if (!ahead_) return;
    std::unique_ptr<TExchangeAhead> ahead = std::move(ahead_);
    ahead->Finish();
  }
  // Forgets the exchange sent ahead without taking its replies (the connection has ended).
  void DropAhead() { ahead_.reset(); }

  // Ids run 1, 2, ... and skip 0 when the counter wraps.
  virtual uint32_t NextPacketId() = 0;

  // The send buffer, emptied and positioned at 0, for building one request's parameter list.
  // Used by one thread at a time (the thread that makes requests).
  virtual TltldStream& BeginRequest() = 0;
  // Sends the send buffer's bytes from 0 to its position as one packet; true when all went out.
  virtual bool SendBuiltRequest(uint32_t id, int32_t code) = 0;
  // Sends a header and a payload as one packet, atomically with respect to other senders.
  virtual bool SendPacket(uint32_t id, int32_t code, const void* payload, uint32_t length) = 0;

  // Waits for the next delivered packet; false once the connection has stopped. After true the
  // caller owns the reply buffer until ReleaseReply, and checks ReplyId against its request.
  virtual bool WaitReply() = 0;
  // Hands the buffer back to the reader; called once for every delivered packet.
  virtual void ReleaseReply() = 0;
  // The reply to this id is discarded when it arrives.
  virtual void Abandon(uint32_t id) = 0;

  virtual uint32_t ReplyId() const = 0;
  virtual int32_t ReplyCode() const = 0;
  // The payload length of the delivered packet: the limit for the parameter readers.
  virtual uint32_t ReplyLength() const = 0;
  // The delivered payload, positioned at 0.
  virtual TltldStream& ReplyBuffer() = 0;

  // Builds and sends a request whose parameters are the arguments (see WriteParams).
  template <typename... Args>
  bool SendRequest(uint32_t id, int32_t code, const Args&... args) {
    TltldStream& s = BeginRequest();
    WriteParams(s, args...);
    return SendBuiltRequest(id, code);
  }

 private:
  std::recursive_mutex exchange_;
  std::unique_ptr<TExchangeAhead> ahead_;
};

// The exchange lock of a channel, with the exchange sent ahead finished first: held by every
// request that waits for replies.
class TExchange {
 public:
  explicit TExchange(TControlChannel& channel) : lock_(channel.ExchangeMutex()) {
    channel.FinishAhead();
  }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
};

// Hands a delivered packet back to the reader when it goes, on every path: taken right after
// WaitReply succeeded.
class TReplyLease {
 public:
  explicit TReplyLease(TControlChannel& channel) : channel_(channel) {}
  ~TReplyLease() { channel_.ReleaseReply(); }
  TReplyLease(const TReplyLease&) = delete;
  TReplyLease& operator=(const TReplyLease&) = delete;

 private:
  TControlChannel& channel_;
};

// The largest payload of a packet in either direction.
inline constexpr uint32_t kMaxPacketPayload = 32000;

}  // namespace quillon
