#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/folders.h"
#include "testsupport/child_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_folder.h"

namespace quillon::platform {
namespace {

using namespace std::chrono_literals;
using quillon::testing::Pipe;
using quillon::testing::ScopedEnv;
using quillon::testing::Spawn;
using quillon::testing::TempFolder;
using quillon::testing::WaitFor;

class NamedMutexTest : public ::testing::Test {
 protected:
  // A run-time folder that does not exist yet, so that opening a mutex has to make it.
  std::string RunFolder() const { return folder_.Path() + "run/"; }

  TempFolder folder_;
  ScopedEnv runtime_{"QUILLON_RUNTIME_DIR", (folder_.Path() + "run").c_str()};
};

// Holds on another thread whether that thread can take the mutex within the timeout.
bool OtherThreadGets(NamedMutex& mutex, std::chrono::milliseconds timeout) {
  bool got = false;
  std::thread([&] {
    got = mutex.TryLockFor(timeout);
    if (got) mutex.Unlock();
  }).join();
  return got;
}

TEST_F(NamedMutexTest, OwnerMayLockAgainAndMustUnlockAsOften) {
  auto mutex = OpenNamedMutex("Quillon_SmtpLog_MH");
  mutex->Lock();
  EXPECT_TRUE(mutex->TryLockFor(0ms));
  mutex->Unlock();
  EXPECT_FALSE(OtherThreadGets(*mutex, 20ms));
  mutex->Unlock();
  EXPECT_TRUE(OtherThreadGets(*mutex, 0ms));

  struct stat st {};
  ASSERT_EQ(stat(RunFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(NamedMutexTest, UnlockWithoutHoldingIsRefused) {
  auto mutex = OpenNamedMutex("QuillonTestMutex");
  try {
    mutex->Unlock();
    FAIL() << "unlocked a mutex nobody held";
  } catch (const PlatformError& error) {
    EXPECT_EQ(error.SystemError(), EPERM);
  }
  mutex->Lock();
  std::thread([&] { EXPECT_THROW(mutex->Unlock(), PlatformError); }).join();
  mutex->Unlock();
}

// Threads of one process exclude each other whether they share one object or each open their own.
TEST_F(NamedMutexTest, ThreadsOfOneProcessExcludeEachOther) {
  for (const bool shared_object : {true, false}) {
    SCOPED_TRACE(shared_object ? "one object" : "an object per thread");
    constexpr int kThreads = 4, kRounds = 200;
    auto common = OpenNamedMutex("QuillonTestCounter");
    int counter = 0;
    std::atomic<int> inside{0}, overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        std::unique_ptr<NamedMutex> own =
            shared_object ? nullptr : OpenNamedMutex("QuillonTestCounter");
        NamedMutex& mutex = shared_object ? *common : *own;
        for (int i = 0; i < kRounds; ++i) {
          NamedMutexLock lock(mutex);
          if (inside.fetch_add(1) != 0) ++overlaps;
          const int seen = counter;
          std::this_thread::yield();
          counter = seen + 1;
          inside.fetch_sub(1);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counter, kThreads * kRounds);
    EXPECT_EQ(overlaps.load(), 0);
  }
}

TEST_F(NamedMutexTest, HolderMayLockAgainThroughAnotherObjectOfTheName) {
  auto first = OpenNamedMutex("QuillonTestMutex");
  auto second = OpenNamedMutex("QuillonTestMutex");
  first->Lock();
  EXPECT_TRUE(second->TryLockFor(0ms));
  second->Unlock();
  EXPECT_FALSE(OtherThreadGets(*second, 20ms));
  first->Unlock();
  EXPECT_TRUE(OtherThreadGets(*second, 0ms));
}

// The parent opens and holds the mutex before forking, so the child also checks that it does not
// reuse what it inherited.
TEST_F(NamedMutexTest, ProcessesExcludeEachOther) {
  auto mutex = OpenNamedMutex("QuillonTestMutex");
  mutex->Lock();
  Pipe tried;
  const pid_t child = Spawn([&] {
    auto mine = OpenNamedMutex("QuillonTestMutex");
    const auto start = std::chrono::steady_clock::now();
    if (mine->TryLockFor(50ms)) return 1;
    if (std::chrono::steady_clock::now() - start < 50ms) return 2;
    tried.Send('t');
    mine->Lock();  // returns once the parent lets go
    mine->Unlock();
    return 0;
  });
  tried.CloseWriter();  // so that a child that ends early is noticed
  ASSERT_EQ(tried.Receive(), 't');
  mutex->Unlock();
  EXPECT_EQ(WaitFor(child), 0);
}

TEST_F(NamedMutexTest, DeathOfTheOwnerReleasesTheMutex) {
  Pipe locked, die;
  const pid_t child = Spawn([&] {
    die.CloseWriter();  // lets the child go if the parent ends early
    auto mine = OpenNamedMutex("QuillonTestMutex");
    mine->Lock();
    locked.Send('l');
    die.Receive();
    _exit(0);  // still holding it
    return 0;
  });
  locked.CloseWriter();
  ASSERT_EQ(locked.Receive(), 'l');
  auto mutex = OpenNamedMutex("QuillonTestMutex");
  EXPECT_FALSE(mutex->TryLockFor(0ms));
  die.Send('d');
  EXPECT_TRUE(mutex->TryLockFor(10s));
  mutex->Unlock();
  EXPECT_EQ(WaitFor(child), 0);
}

// Names are made into file names inside the run-time folder, and different names stay different.
TEST_F(NamedMutexTest, NamesStayInsideTheRunTimeFolderAndApart) {
  const std::vector<std::string> names = {
      "a/b", "a_b",       "a%2Fb",           "..",
      ".",   "../escape", "Global\\Quillon", std::string("nul\0byte", 8)};
  std::vector<std::unique_ptr<NamedMutex>> mutexes;
  for (const std::string& name : names) {
    mutexes.push_back(OpenNamedMutex(name));
    ASSERT_TRUE(mutexes.back()->TryLockFor(1s)) << "shares a lock file with another name: " << name;
  }
  for (const auto& mutex : mutexes) {
    EXPECT_FALSE(OtherThreadGets(*mutex, 0ms)) << mutex->Name();
    mutex->Unlock();
  }
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(RunFolder())) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, names.size());
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() + "escape.lock"));
  EXPECT_EQ(mutexes[0]->Name(), "a/b");

  EXPECT_THROW(OpenNamedMutex(""), PlatformError);
}

TEST_F(NamedMutexTest, UnusableRunTimeFolderIsReported) {
  ScopedEnv blocked("QUILLON_RUNTIME_DIR", "/proc/self/quillon");
  EXPECT_THROW(OpenNamedMutex("QuillonTestMutex"), PlatformError);
}

}  // namespace
}  // namespace quillon::platform
