/*
 * Tests named shared memory blocks across handles and forked processes. A block from
 * OpenSharedMemory is shared by every open of the same name, starts zero-filled when newly
 * created, and loses its name when its last holder closes it or dies. Each test works on a name
 * unique to the process and the test. The fixture removes that name before and after each test, so
 * a block left over from an earlier run cannot change what Created() reports.
 */
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/error.h"
#include "testsupport/child_process.h"

namespace quillon::platform {
namespace {

using quillon::testing::Pipe;
using quillon::testing::Spawn;
using quillon::testing::WaitFor;

class SharedMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test runs apart, and the test name keeps tests of one run
    // apart.
    name_ = "QuillonTest/" + std::to_string(getpid()) + "/" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    RemoveSharedMemory(name_);
  }
  void TearDown() override { RemoveSharedMemory(name_); }

  // Reads all Size() bytes; a block reported as newly created must pass this check.
  static bool AllZero(SharedMemory& block) {
    const auto* bytes = static_cast<const unsigned char*>(block.Data());
    return std::all_of(bytes, bytes + block.Size(), [](unsigned char b) { return b == 0; });
  }

  std::string name_;
};

TEST_F(SharedMemoryTest, SecondOpenSharesTheFirstBlock) {
  // The last byte, at index 10239 (Size() - 1), is written through one handle and read back
  // through the other, so the whole length is shown to be shared.
  auto first = OpenSharedMemory(name_, 10240);
  ASSERT_TRUE(first->Created());
  ASSERT_EQ(first->Size(), 10240u);
  EXPECT_TRUE(AllZero(*first));
  std::memcpy(first->Data(), "window", 6);

  auto second = OpenSharedMemory(name_, 10240);
  EXPECT_FALSE(second->Created());
  EXPECT_EQ(std::memcmp(second->Data(), "window", 6), 0);
  static_cast<char*>(second->Data())[10239] = 'z';
  EXPECT_EQ(static_cast<char*>(first->Data())[10239], 'z');
}

// Although the block was filled with 0x5A, closing its only holder ends it, and the next open
// creates a new block.
TEST_F(SharedMemoryTest, BlockStartsAfreshOnceEveryHolderHasClosedIt) {
  {
    auto block = OpenSharedMemory(name_, 4096);
    std::memset(block->Data(), 0x5A, block->Size());
  }
  auto block = OpenSharedMemory(name_, 4096);
  EXPECT_TRUE(block->Created());
  EXPECT_TRUE(AllZero(*block));
}

TEST_F(SharedMemoryTest, TheNameGoesWithTheLastHolder) {
  // Probes the name directly with shm_open, bypassing OpenSharedMemory so that the probe cannot
  // create the name.
  const auto named = [&] {
    const int fd = shm_open(SharedMemoryName(name_).c_str(), O_RDONLY, 0);
    if (fd >= 0) close(fd);
    return fd >= 0;
  };
  auto first = OpenSharedMemory(name_, 4096);
  auto second = OpenSharedMemory(name_, 4096);
  // The second handle still holds the block, so the name must survive until that handle is also
  // reset.
  first.reset();
  EXPECT_TRUE(named());
  second.reset();
  EXPECT_FALSE(named());
}

TEST_F(SharedMemoryTest, BlockStartsAfreshAfterItsHolderDied) {
  Pipe ready;
  const pid_t child = Spawn([&] {
    auto block = OpenSharedMemory(name_, 4096);
    std::memset(block->Data(), 0x5A, block->Size());
    ready.Send('r');
    _exit(0);  // no clean-up, as after a crash
    return 0;
  });
  // The parent's own writer would otherwise keep the pipe open, and Receive would block for ever
  // on a child that died before sending.
  ready.CloseWriter();  // so that a child that ends early is noticed
  ASSERT_EQ(ready.Receive(), 'r');
  // Waiting for the exit makes sure the child, as holder, is gone before the parent reopens the
  // name.
  ASSERT_EQ(WaitFor(child), 0);
  auto block = OpenSharedMemory(name_, 4096);
  EXPECT_TRUE(block->Created());
  EXPECT_TRUE(AllZero(*block));
}

TEST_F(SharedMemoryTest, ProcessesSeeEachOthersWrites) {
  auto block = OpenSharedMemory(name_, 4096);
  std::memcpy(block->Data(), "ping", 5);
  // The parent keeps its block open, so the child must find the block already created with "ping"
  // in it; exit code 1 reports a mismatch.
  const pid_t child = Spawn([&] {
    auto mine = OpenSharedMemory(name_, 4096);
    if (mine->Created() || std::memcmp(mine->Data(), "ping", 5) != 0) return 1;
    std::memcpy(mine->Data(), "pong", 5);
    return 0;
  });
  ASSERT_EQ(WaitFor(child), 0);
  EXPECT_EQ(std::memcmp(block->Data(), "pong", 5), 0);
}

// Processes that open a new name at the same moment: exactly one of them creates it.
TEST_F(SharedMemoryTest, ExactlyOneOfRacingProcessesCreates) {
  constexpr int kProcesses = 8;
  Pipe start, results, finish;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    children.push_back(Spawn([&] {
      // Each child closes its inherited writer ends, so that only the parent's close ends the
      // child's Receive on start and finish.
      start.CloseWriter();
      finish.CloseWriter();
      start.Receive();  // returns when the parent closes its end
      auto block = OpenSharedMemory(name_, 4096);
      results.Send(block->Created() ? 'c' : 'o');
      // Without this, a child that closed early could end the block, and a later child would
      // create it again and count as a second creator.
      finish.Receive();  // holds the block until every child has reported
      return 0;
    }));
  }
  start.CloseWriter();
  results.CloseWriter();
  int created = 0;
  // One byte per child; a child that died before sending makes Receive give 0, which counts as not
  // created.
  for (int i = 0; i < kProcesses; ++i) created += results.Receive() == 'c';
  finish.CloseWriter();
  for (pid_t child : children) EXPECT_EQ(WaitFor(child), 0);
  EXPECT_EQ(created, 1);
}

TEST_F(SharedMemoryTest, LargerRequestGrowsAnExistingBlock) {
  // A second open with 65536 bytes, while the 100-byte block is still held, must enlarge the
  // block. The new bytes read as zero.
  auto small = OpenSharedMemory(name_, 100);
  auto large = OpenSharedMemory(name_, 65536);
  EXPECT_FALSE(large->Created());
  EXPECT_EQ(large->Size(), 65536u);
  static_cast<char*>(large->Data())[65535] = 1;  // would fault beyond the object's end
  EXPECT_EQ(static_cast<char*>(large->Data())[65534], 0);
}

TEST_F(SharedMemoryTest, RemovedNameGivesANewBlock) {
  auto old_block = OpenSharedMemory(name_, 4096);
  std::memcpy(old_block->Data(), "old", 4);
  // Removed while old_block still maps it; the next open must create a separate, zero-filled
  // block.
  RemoveSharedMemory(name_);
  auto new_block = OpenSharedMemory(name_, 4096);
  EXPECT_TRUE(new_block->Created());
  EXPECT_TRUE(AllZero(*new_block));
  EXPECT_NO_THROW(RemoveSharedMemory(name_ + "-never-made"));
}

TEST(SharedMemoryNameTest, SlashesAndNulsAreReplaced) {
  // A "/" is prefixed; '/' and NUL become '_', while a backslash is kept.
  EXPECT_EQ(SharedMemoryName("Quillon_FileMappingObject"), "/Quillon_FileMappingObject");
  EXPECT_EQ(SharedMemoryName("Global\\a/b"), "/Global\\a_b");
  EXPECT_EQ(SharedMemoryName(std::string("a\0b", 3)), "/a_b");
}

TEST(SharedMemoryErrorTest, RefusalsNameTheBlock) {
  try {
    // A size of 0 is refused with EINVAL, and the message quotes the name. A 300-character name is
    // also refused.
    OpenSharedMemory("QuillonTest-empty", 0);
    FAIL() << "a block of size 0 was opened";
  } catch (const PlatformError& error) {
    EXPECT_EQ(error.SystemError(), EINVAL);
    EXPECT_NE(std::string(error.what()).find("\"QuillonTest-empty\""), std::string::npos);
  }
  EXPECT_THROW(OpenSharedMemory(std::string(300, 'x'), 4096), PlatformError);
}

}  // namespace
}  // namespace quillon::platform
