/*
 * Tests a reentrant read/write lock. Across these tests, a Begin call returns true only when the
 * thread already holds the write level, and false for a first entry and for a read nested in a
 * read. An End call returns true while an outer write level remains held and false when the
 * outermost level is released. Asking for the write level while holding only reads throws, and so
 * does releasing a level the calling thread does not hold; in both cases the lock keeps its state.
 */
#include "drivers/read_write_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "foundation/error.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

// True when the task has not finished after a short wait: it is blocked.
template <typename T>
bool Blocked(std::future<T>& task) {
  // The wait is bounded at 100 ms per check; a task that has already finished reports ready and so
  // does not count as blocked.
  return task.wait_for(100ms) == std::future_status::timeout;
}

TEST(ReadWriteLock, WriterReentersBothLevelsAndReleasesAtTheOutermostEnd) {
  TReadWriteLock lock;
  EXPECT_FALSE(lock.BeginWriteLock());
  EXPECT_TRUE(lock.IsWriter());
  EXPECT_FALSE(lock.IsRecursiveWriter());
  EXPECT_TRUE(lock.BeginReadLock());
  EXPECT_TRUE(lock.BeginWriteLock());
  EXPECT_TRUE(lock.IsRecursiveWriter());
  EXPECT_TRUE(lock.EndWriteLock());
  EXPECT_TRUE(lock.EndReadLock());

  // This other thread's read must wait, because the outermost write level is still held after all
  // the nested releases.
  auto reader = std::async(std::launch::async, [&] {
    bool reentry = lock.BeginReadLock();
    lock.EndReadLock();
    return reentry;
  });
  EXPECT_TRUE(Blocked(reader));
  EXPECT_FALSE(lock.EndWriteLock());
  EXPECT_FALSE(lock.IsWriter());
  // Once the write level is gone, the reader enters as a first level, so its Begin returns false.
  EXPECT_FALSE(reader.get());
}

TEST(ReadWriteLock, ReadersShareAndAWriterWaitsForAllOfThem) {
  TReadWriteLock lock;
  std::promise<void> second_in, release_second;
  auto second = std::async(std::launch::async, [&] {
    lock.BeginReadLock();
    second_in.set_value();
    release_second.get_future().wait();
    lock.EndReadLock();
  });
  EXPECT_FALSE(lock.BeginReadLock());
  second_in.get_future().wait();
  // Both threads are counted, since read levels are shared.
  EXPECT_EQ(lock.ReaderCount(), 2);

  auto writer = std::async(std::launch::async, [&] {
    lock.BeginWriteLock();
    lock.EndWriteLock();
  });
  EXPECT_TRUE(Blocked(writer));
  lock.EndReadLock();
  // With one reader still inside, the writer keeps waiting; only the last release lets it in.
  EXPECT_TRUE(Blocked(writer));
  release_second.set_value();
  second.get();
  writer.get();
  EXPECT_EQ(lock.ReaderCount(), 0);
}

TEST(ReadWriteLock, AReaderAskingForTheWriteLevelFailsInsteadOfHanging) {
  TReadWriteLock lock;
  lock.BeginReadLock();
  lock.BeginReadLock();
  try {
    lock.BeginWriteLock();
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Write lock requested while holding a read lock");
  }
  // The lock is as it was: both read levels are still held and can be released.
  EXPECT_EQ(lock.ReaderCount(), 2);
  // The failed request did not leave this thread as a writer, so the reads can still be released
  // and a later write starts as a first level.
  EXPECT_FALSE(lock.IsWriter());
  lock.EndReadLock();
  lock.EndReadLock();
  EXPECT_FALSE(lock.BeginWriteLock());
  EXPECT_FALSE(lock.EndWriteLock());
}

TEST(ReadWriteLock, ReleasingWhatTheThreadDoesNotHoldIsRefused) {
  TReadWriteLock lock;
  EXPECT_THROW(lock.EndReadLock(), Error);
  EXPECT_THROW(lock.EndWriteLock(), Error);
  lock.BeginWriteLock();
  // The writer has no read level to give back.
  EXPECT_THROW(lock.EndReadLock(), Error);
  // Another thread cannot end the write level held by this one, and the writer keeps the lock.
  std::async(std::launch::async, [&] { EXPECT_THROW(lock.EndWriteLock(), Error); }).get();
  EXPECT_TRUE(lock.IsWriter());
  lock.EndWriteLock();
}

TEST(ReadWriteLock, ANestedReadPassesAWaitingWriter) {
  TReadWriteLock lock;
  lock.BeginReadLock();
  auto writer = std::async(std::launch::async, [&] {
    lock.BeginWriteLock();
    lock.EndWriteLock();
  });
  EXPECT_TRUE(Blocked(writer));
  // Waiting here for the writer, which waits for this thread, would never end.
  EXPECT_FALSE(lock.BeginReadLock());
  lock.EndReadLock();
  lock.EndReadLock();
  writer.get();
}

// Writers update two counters one after the other and nest reads and writes; readers check that
// they never see the counters apart and never meet a writer.
TEST(ReadWriteLock, StressKeepsReadersAndWritersApart) {
  TReadWriteLock lock;
  int64_t first = 0, second = 0;
  std::atomic<int> writers_inside{0}, readers_inside{0};
  std::atomic<int> violations{0};
  std::atomic<int64_t> reads{0};
  constexpr int kRounds = 2000;

  auto writer = [&] {
    for (int i = 0; i < kRounds; ++i) {
      lock.BeginWriteLock();
      // Any other writer, or any reader, inside at the same time counts as a violation.
      if (writers_inside.fetch_add(1) != 0 || readers_inside.load() != 0) ++violations;
      ++first;
      if (i % 7 == 0) {
        EXPECT_TRUE(lock.BeginReadLock());
        // Inside the writer's own nested read the counters are one apart, because first was
        // incremented and second not yet.
        if (first != second + 1) ++violations;
        EXPECT_TRUE(lock.EndReadLock());
      }
      if (i % 11 == 0) {
        EXPECT_TRUE(lock.BeginWriteLock());
        EXPECT_TRUE(lock.EndWriteLock());
      }
      ++second;
      writers_inside.fetch_sub(1);
      lock.EndWriteLock();
    }
  };
  auto reader = [&] {
    for (int i = 0; i < kRounds; ++i) {
      lock.BeginReadLock();
      readers_inside.fetch_add(1);
      // A reader must see no writer and equal counters, since writers change both counters only
      // while holding the write level.
      if (writers_inside.load() != 0 || first != second) ++violations;
      if (i % 5 == 0) {
        lock.BeginReadLock();
        if (first != second) ++violations;
        lock.EndReadLock();
      }
      ++reads;
      readers_inside.fetch_sub(1);
      lock.EndReadLock();
    }
  };

  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back(writer);
  for (int i = 0; i < 5; ++i) threads.emplace_back(reader);
  for (auto& t : threads) t.join();

  EXPECT_EQ(violations.load(), 0);
  // Three writers, each doing 2000 rounds, give 6000 increments on each counter; a lost update
  // would show here.
  EXPECT_EQ(first, 3 * kRounds);
  EXPECT_EQ(second, 3 * kRounds);
  EXPECT_EQ(reads.load(), 5 * kRounds);
  EXPECT_EQ(lock.ReaderCount(), 0);
}

}  // namespace
}  // namespace quillon
