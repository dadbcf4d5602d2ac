/*
 * Reads control-protocol packets from any byte source and hands on only those a caller waits for.
 * TMemoryByteSource serves bytes out of caller-owned memory, and ReadExact turns a source's short
 * reads into all-or-nothing reads. ReadDeliverablePacket reads a fixed-size header, checks the
 * payload length, then either discards the payload through Skip or loads it into the caller's
 * buffer. TAbandonedIds is shared between the thread that adds ids and the reader that takes them;
 * its atomic first_ mirrors the front of the deque.
 */
#include "control/packet_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace quillon {

int TMemoryByteSource::Read(void* buffer, int size) {
  if (size <= 0 || position_ >= size_) return 0;
  // Copies what is left, up to size: with size_ 10, position_ 7 and size 5, n is 3.
  size_t n = std::min(static_cast<size_t>(size), size_ - position_);
  std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  return static_cast<int>(n);
}

void TAbandonedIds::Add(uint32_t id) {
  std::lock_guard lock(mutex_);
  ids_.push_back(id);
  // Each Add stores the front again; only the first Add into an empty list changes first_.
  first_.store(ids_.front());
}

bool TAbandonedIds::TakeIfFirst(uint32_t id) {
  // An id is listed before its request is sent, and otherwise only takers (one thread at a time)
  // change the first entry: the look without the lock sees the current one.
  if (first_.load() != id) return false;
  std::lock_guard lock(mutex_);
  if (ids_.empty() || ids_.front() != id) return false;
  ids_.pop_front();
  // kNone after the last entry goes, so no 32-bit id passes the unlocked check.
  first_.store(ids_.empty() ? kNone : ids_.front());
  return true;
}

size_t TAbandonedIds::Count() const {
  std::lock_guard lock(mutex_);
  return ids_.size();
}

bool ReadExact(TByteSource& source, void* buffer, size_t size) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    // Read takes an int, so larger requests are asked for in pieces of at most INT_MAX bytes.
    int ask = static_cast<int>(std::min<size_t>(size - done, INT_MAX));
    int n = source.Read(bytes + done, ask);
    // A count above what was asked counts as a failure, just like the end of data.
    if (n <= 0 || n > ask) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

namespace {

bool Skip(TByteSource& source, uint32_t length) {
  uint8_t piece[kSkipPieceSize];
  while (length > 0) {
    // A length of 2500 is read as 1024, 1024, then 452 bytes.
    size_t n = std::min<size_t>(length, sizeof piece);
    if (!ReadExact(source, piece, n)) return false;
    length -= static_cast<uint32_t>(n);
  }
  return true;
}

}  // namespace

bool ReadDeliverablePacket(TByteSource& source, TAbandonedIds& abandoned, TPacketHeader& header,
                           TltldStream& buffer, std::string& error) {
  for (;;) {
    uint8_t raw[kPacketHeaderSize];
    if (!ReadExact(source, raw, sizeof raw)) {
      error = kDataReceivingError;
      return false;
    }
    const TPacketHeader received = DecodePacketHeader(raw);
    // Checked before anything is read or the buffer grows, so a bad length never allocates.
    if (received.length > kMaxPacketPayload) {
      error = kDataTooBigError;
      return false;
    }
    // Keep-alives short-circuit the check, so they never take an abandoned entry.
    if (received.id == kKeepAliveId || abandoned.TakeIfFirst(received.id)) {
      if (!Skip(source, received.length)) {
        error = kDataSkippingError;
        return false;
      }
      continue;
    }
    // The buffer only grows; it never shrinks for a smaller packet.
    if (buffer.Size() < received.length) buffer.SetSize(received.length);
    // A zero-length payload reads nothing but is still delivered.
    if (received.length > 0 && !ReadExact(source, buffer.Memory(), received.length)) {
      error = kDataReceivingError;
      return false;
    }
    buffer.SetPosition(0);
    header = received;
    return true;
  }
}

}  // namespace quillon
