#pragma once
// A control channel that plays the server's part from a script: every request sent is recorded
// and handed to a handler, which queues the reply packets; replies to abandoned ids are
// discarded in order, as the connection's reader does. An empty inbox makes WaitReply fail, as a
// stopped connection would. Used by the remote driver's tests and its fuzz harness, so it needs
// nothing but the channel interface.

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "drivers/control_channel.h"
#include "foundation/little_endian.h"
#include "foundation/tld_params.h"

namespace quillon::testing {

using TBytes = std::vector<uint8_t>;

struct TSentPacket {
  uint32_t id = 0;
  int32_t code = 0;
  TBytes payload;
  // The id was abandoned before the packet went out.
  bool abandoned = false;
};

// Reads the parameters of a payload one by one; a parameter that is not there throws.
class TParamCursor {
 public:
  explicit TParamCursor(const TBytes& payload) : payload_(payload) {}

  int32_t Int() {
    const TBytes value = Counted(4);
    return static_cast<int32_t>(LoadLe32(value.data()));
  }
  // nothing for the length -1.
  std::optional<TBytes> Blob() {
    const uint32_t length = Word();
    if (length == 0xFFFFFFFF) return std::nullopt;
    return Take(length);
  }
  std::string Str() {
    const std::optional<TBytes> blob = Blob();
    return blob ? std::string(blob->begin(), blob->end()) : std::string();
  }
  uint32_t Word() { return LoadLe32(Take(4).data()); }
  bool AtEnd() const { return at_ == payload_.size(); }

 private:
  TBytes Counted(uint32_t expected) {
    const uint32_t length = Word();
    if (length != expected) throw std::runtime_error("unexpected parameter length");
    return Take(length);
  }
  TBytes Take(size_t count) {
    if (payload_.size() - at_ < count) throw std::runtime_error("payload too short");
    TBytes bytes(payload_.begin() + static_cast<long>(at_),
                 payload_.begin() + static_cast<long>(at_ + count));
    at_ += count;
    return bytes;
  }

  const TBytes& payload_;
  size_t at_ = 0;
};

// A payload built with the parameter writers.
inline TBytes BuildPayload(const std::function<void(TltldStream&)>& write) {
  TltldStream stream;
  write(stream);
  return TBytes(stream.Memory(), stream.Memory() + stream.Size());
}

class TScriptedChannel : public TControlChannel {
 public:
  // Receives every request as it is sent; queues its replies with Reply.
  std::function<void(const TSentPacket&)> on_request;
  // Sends of requests with this code fail (0: none).
  int32_t refuse_code = 0;
  // The server answers every abandoned request with one empty code 0 packet.
  bool answer_abandoned = true;

  std::vector<TSentPacket> sent;
  // Discipline checks: a wait while a reply is still held, or a release without one.
  int misuse = 0;
  int delivered = 0;
  int released = 0;

  void Reply(uint32_t id, int32_t code, TBytes payload = {}) {
    inbox_.push_back(TSentPacket{id, code, std::move(payload), false});
  }
  size_t Pending() const { return inbox_.size(); }
  // The requests with this code.
  std::vector<TSentPacket> SentWith(int32_t code) const {
    std::vector<TSentPacket> found;
    for (const TSentPacket& packet : sent) {
      if (packet.code == code) found.push_back(packet);
    }
    return found;
  }

  void Stop() override {}
  uint32_t NextPacketId() override {
    if (++next_id_ == 0) ++next_id_;
    return next_id_;
  }
  TltldStream& BeginRequest() override {
    send_.Clear();
    return send_;
  }
  bool SendBuiltRequest(uint32_t id, int32_t code) override {
    return SendPacket(id, code, send_.Memory(), static_cast<uint32_t>(send_.Position()));
  }
  bool SendPacket(uint32_t id, int32_t code, const void* payload, uint32_t length) override {
    if (length > kMaxPacketPayload) ++misuse;
    if (code == refuse_code) return false;
    TSentPacket packet{id, code, TBytes(), false};
    if (length > 0) {
      const auto* bytes = static_cast<const uint8_t*>(payload);
      packet.payload.assign(bytes, bytes + length);
    }
    for (uint32_t abandoned : abandoned_history_) {
      if (abandoned == id) packet.abandoned = true;
    }
    sent.push_back(packet);
    if (packet.abandoned && answer_abandoned) Reply(id, 0);
    if (on_request) on_request(packet);
    return true;
  }
  bool WaitReply() override {
    if (owned_) ++misuse;
    while (!inbox_.empty() && !abandoned_.empty() && abandoned_.front() == inbox_.front().id) {
      abandoned_.pop_front();
      inbox_.pop_front();
    }
    if (inbox_.empty()) return false;
    reply_ = std::move(inbox_.front());
    inbox_.pop_front();
    buffer_.Clear();
    if (!reply_.payload.empty()) {
      buffer_.WriteBuffer(reply_.payload.data(), static_cast<int64_t>(reply_.payload.size()));
    }
    buffer_.SetPosition(0);
    owned_ = true;
    ++delivered;
    return true;
  }
  void ReleaseReply() override {
    if (!owned_) ++misuse;
    owned_ = false;
    ++released;
  }
  void Abandon(uint32_t id) override {
    abandoned_.push_back(id);
    abandoned_history_.push_back(id);
  }
  uint32_t ReplyId() const override { return reply_.id; }
  int32_t ReplyCode() const override { return reply_.code; }
  uint32_t ReplyLength() const override { return static_cast<uint32_t>(reply_.payload.size()); }
  TltldStream& ReplyBuffer() override { return buffer_; }

 private:
  uint32_t next_id_ = 0;
  TltldStream send_;
  TltldStream buffer_;
  std::deque<TSentPacket> inbox_;
  std::deque<uint32_t> abandoned_;
  std::vector<uint32_t> abandoned_history_;
  TSentPacket reply_;
  bool owned_ = false;
};

}  // namespace quillon::testing
