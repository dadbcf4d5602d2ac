/*
 * Builds test input bytes (parameter lists, packets with a header, joined parts) and a
 * TControlChannel that serves them from memory. MemoryChannel keeps the incoming bytes in
 * incoming_, which source_ reads through ReadDeliverablePacket together with the ids given to
 * Abandon; requests are built in send_, and each packet sent lands in the public list sent.
 * WaitReply and ReleaseReply must alternate, and the public flags and counters let a test force
 * failures and check that order.
 */
#pragma once
// A control channel whose replies come from memory, for the exchanges' tests and the fuzzer: the
// incoming bytes are read with the connection's own packet reader, sent packets are recorded.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/packet.h"
#include "control/packet_reader.h"
#include "drivers/control_channel.h"
#include "foundation/tld_params.h"
#include "foundation/tld_stream.h"

namespace quillon::testing {

// The parameter list of the arguments, as WriteParams writes it.
template <typename... Args>
std::vector<uint8_t> Params(const Args&... args) {
  TltldStream stream;
  WriteParams(stream, args...);
  // Only the bytes up to Position() are copied, which is what WriteParams wrote.
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Position());
}

inline std::vector<uint8_t> Packet(uint32_t id, int32_t code,
                                   const std::vector<uint8_t>& payload = {}) {
  // The header fills the first kPacketHeaderSize bytes, and its length field is taken from the
  // payload's size.
  std::vector<uint8_t> bytes(kPacketHeaderSize);
  EncodePacketHeader(TPacketHeader{id, code, static_cast<uint32_t>(payload.size())}, bytes.data());
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

inline std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct SentPacket {
  uint32_t id = 0;
  int32_t code = 0;
  std::vector<uint8_t> payload;
};

class MemoryChannel : public TControlChannel {
 public:
  explicit MemoryChannel(std::vector<uint8_t> incoming)
      : incoming_(std::move(incoming)), source_(incoming_.data(), incoming_.size()) {}

  void Stop() override { stopped = true; }
  uint32_t NextPacketId() override {
    uint32_t id = ++counter_;
    // Zero is skipped: after 0xFFFFFFFF the counter wraps to 0, and the second increment gives 1.
    return id == 0 ? ++counter_ : id;
  }
  TltldStream& BeginRequest() override {
    // Both size and position are reset, so that no bytes of the previous request reach the next
    // one.
    send_.SetSize(0);
    send_.SetPosition(0);
    return send_;
  }
  bool SendBuiltRequest(uint32_t id, int32_t code) override {
    return SendPacket(id, code, send_.Memory(), static_cast<uint32_t>(send_.Position()));
  }
  bool SendPacket(uint32_t id, int32_t code, const void* payload, uint32_t length) override {
    // A payload above kMaxPacketPayload fails just like a forced failure, and nothing is recorded.
    if (fail_sends || length > kMaxPacketPayload) return false;
    const auto* bytes = static_cast<const uint8_t*>(payload);
    sent.push_back(SentPacket{id, code, std::vector<uint8_t>(bytes, bytes + length)});
    return true;
  }
  bool WaitReply() override {
    // One packet at a time: a second wait before the release is a fault of the exchange.
    if (held_) std::abort();
    if (stopped || !ReadDeliverablePacket(source_, abandoned_, header_, receive_, reader_error))
      return false;
    held_ = true;
    ++delivered;
    return true;
  }
  void ReleaseReply() override {
    if (!held_) std::abort();
    held_ = false;
    ++released;
  }
  void Abandon(uint32_t id) override { abandoned_.Add(id); }
  uint32_t ReplyId() const override { return header_.id; }
  int32_t ReplyCode() const override { return header_.code; }
  uint32_t ReplyLength() const override { return header_.length; }
  TltldStream& ReplyBuffer() override { return receive_; }

  bool fail_sends = false;
  bool stopped = false;
  int delivered = 0;
  int released = 0;
  std::string reader_error;
  std::vector<SentPacket> sent;

 private:
  std::vector<uint8_t> incoming_;
  TMemoryByteSource source_;
  TAbandonedIds abandoned_;
  TPacketHeader header_;
  TltldStream receive_;
  TltldStream send_;
  uint32_t counter_ = 0;
  bool held_ = false;
};

}  // namespace quillon::testing
