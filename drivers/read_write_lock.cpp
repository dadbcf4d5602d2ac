/*
 * A recursive reader-writer lock keyed by thread id. readers_ keeps each thread's read depth and
 * reader_total_ keeps the sum of all read levels. owner_ names the writer, whose nested read and
 * write levels share recursion_. All state is guarded by mutex_, and changed_ wakes waiters when
 * the last read level is released or the writer lets go. Each Begin or End returns true when it
 * only changed the current writer's nesting.
 */
#include "drivers/read_write_lock.h"

#include "foundation/error.h"

namespace quillon {

bool TReadWriteLock::BeginReadLock() {
  std::unique_lock lock(mutex_);
  const std::thread::id self = std::this_thread::get_id();
  if (owner_ == self) {
    ++recursion_;
    return true;
  }
  auto held = readers_.find(self);
  if (held == readers_.end()) {
    // A new reader lets a waiting writer go first so that a stream of readers cannot starve it;
    // a thread already reading passes at once, or its nested read would wait for a writer that
    // waits for it.
    changed_.wait(lock, [&] { return owner_ == std::thread::id() && writers_waiting_ == 0; });
    held = readers_.emplace(self, 0).first;
  }
  ++held->second;
  ++reader_total_;
  return false;
}

bool TReadWriteLock::EndReadLock() {
  std::lock_guard lock(mutex_);
  const std::thread::id self = std::this_thread::get_id();
  if (owner_ == self) {
    // The writer's read levels are counted in recursion_, so releasing one that was never taken is
    // refused.
    if (recursion_ <= 0) throw Error("Read lock released by the writer without a read level");
    --recursion_;
    return true;
  }
  auto held = readers_.find(self);
  if (held == readers_.end()) throw Error("Read lock released by a thread that does not hold it");
  if (--held->second == 0) readers_.erase(held);
  // Only writers wait for reader_total_ to reach zero, so there is nothing to wake before that.
  if (--reader_total_ == 0) changed_.notify_all();
  return false;
}

bool TReadWriteLock::BeginWriteLock() {
  std::unique_lock lock(mutex_);
  const std::thread::id self = std::this_thread::get_id();
  if (owner_ == self) {
    ++recursion_;
    return true;
  }
  // Upgrading from read to write is refused, since the writer would wait forever for its own read
  // to end.
  if (readers_.count(self) != 0) throw Error("Write lock requested while holding a read lock");
  ++writers_waiting_;
  changed_.wait(lock, [&] { return owner_ == std::thread::id() && reader_total_ == 0; });
  --writers_waiting_;
  owner_ = self;
  recursion_ = 0;
  return false;
}

bool TReadWriteLock::EndWriteLock() {
  std::lock_guard lock(mutex_);
  if (owner_ != std::this_thread::get_id()) {
    throw Error("Write lock released by a thread that does not hold it");
  }
  if (recursion_ > 0) {
    --recursion_;
    return true;
  }
  owner_ = std::thread::id();
  changed_.notify_all();
  return false;
}

bool TReadWriteLock::IsWriter() const {
  std::lock_guard lock(mutex_);
  return owner_ == std::this_thread::get_id();
}

bool TReadWriteLock::IsRecursiveWriter() const {
  std::lock_guard lock(mutex_);
  return owner_ == std::this_thread::get_id() && recursion_ > 0;
}

int32_t TReadWriteLock::ReaderCount() const {
  std::lock_guard lock(mutex_);
  return reader_total_;
}

}  // namespace quillon
