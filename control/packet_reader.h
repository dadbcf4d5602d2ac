#pragma once
// The receiving half of the control protocol, apart from where the bytes come from: the reader
// thread runs it over the TLS session, tests and the fuzzer over memory.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "control/packet.h"
#include "foundation/tld_stream.h"

namespace quillon {

inline constexpr char kDataReceivingError[] = "Data receiving error";
inline constexpr char kDataTooBigError[] = "Data length is too big";
inline constexpr char kDataSkippingError[] = "Data skipping error";

// Discarded payloads are read through a buffer of this size.
inline constexpr size_t kSkipPieceSize = 1024;

class TByteSource {
 public:
  virtual ~TByteSource() = default;
  // Reads at least 1 and at most size bytes, waiting as long as needed. 0 or less when no more
  // bytes will come: end of data, a failure, or the connection stopping.
  virtual int Read(void* buffer, int size) = 0;
};

// Bytes from memory the caller keeps alive.
class TMemoryByteSource : public TByteSource {
 public:
  TMemoryByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int Read(void* buffer, int size) override;
  size_t Remaining() const { return size_ - position_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// The ids of requests whose replies nobody waits for, in the order they were abandoned. Replies
// come in the order of their requests, so only the first entry is ever compared; it is also kept
// apart, so that a packet for a waiting request is told from an abandoned one without the lock.
class TAbandonedIds {
 public:
  void Add(uint32_t id);
  // Removes the first entry when it equals id; true when it did.
  bool TakeIfFirst(uint32_t id);
  size_t Count() const;

 private:
  // No first entry: a value no 32-bit id has.
  static constexpr uint64_t kNone = UINT64_MAX;

  mutable std::mutex mutex_;
  std::deque<uint32_t> ids_;
  std::atomic<uint64_t> first_{kNone};
};

// Reads exactly size bytes; false when the source ends first.
bool ReadExact(TByteSource& source, void* buffer, size_t size);

// Reads packets until one is for a waiting request: keep-alive replies (id 0) and the reply to
// the first abandoned id are read and dropped. On success `header` is the packet's header and
// `buffer` holds its payload from position 0, positioned at 0 (the buffer is grown to at least
// the payload length; bytes beyond the length are left from earlier packets, so readers must
// take the length as their limit). On failure `error` holds the reason and nothing more may be
// read from the source: "Data receiving error", "Data length is too big" (above
// kMaxPacketPayload) or "Data skipping error".
bool ReadDeliverablePacket(TByteSource& source, TAbandonedIds& abandoned, TPacketHeader& header,
                           TltldStream& buffer, std::string& error);

}  // namespace quillon
