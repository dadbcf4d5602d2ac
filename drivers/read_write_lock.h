#pragma once
// The reader/writer lock of a data set: many readers or one writer. The writer may take the read
// and the write level again; each Begin/End reports whether it was such a re-entry, in which case
// the caller owes the driver and the server no notification.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace quillon {

class TReadWriteLock {
 public:
  TReadWriteLock() = default;
  TReadWriteLock(const TReadWriteLock&) = delete;
  TReadWriteLock& operator=(const TReadWriteLock&) = delete;

  // Each returns true for a re-entry by the writer (only the writer's nesting count changed).
  // Waits are without time limit.
  bool BeginReadLock();
  bool EndReadLock();
  // A thread that holds a read level (and is not the writer) cannot wait for the write level:
  // the wait would never end, so it raises Error("Write lock requested while holding a read
  // lock") instead, leaving the lock as it was.
  bool BeginWriteLock();
  bool EndWriteLock();

  // The calling thread holds the write level.
  bool IsWriter() const;
  // The calling thread holds the write level and has re-entered it at least once.
  bool IsRecursiveWriter() const;

  // Read levels held by threads other than the writer, all threads together.
  int32_t ReaderCount() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // Read levels per reader thread; a thread appears only while it holds at least one.
  std::map<std::thread::id, int32_t> readers_;
  int32_t reader_total_ = 0;
  int32_t writers_waiting_ = 0;
  std::thread::id owner_;
  // The writer's nesting beyond its first level, reads and writes together.
  int32_t recursion_ = 0;
};

}  // namespace quillon
