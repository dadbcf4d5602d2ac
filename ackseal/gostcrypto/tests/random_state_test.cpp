// The random generator: output, handles, threads and the report of states left at unload.

#include "ackseal/gostcrypto/random_state.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/error.h"

namespace quillon::ackseal {
namespace {

using Block = std::array<uint8_t, 16>;

// A state freed at the end of the scope.
class State {
 public:
  State() : handle_(RandCreate(7)) {}
  ~State() { RandFree(handle_); }
  RandHandle get() const { return handle_; }

 private:
  RandHandle handle_;
};

Block Draw(RandHandle state) {
  Block b{};
  EXPECT_TRUE(RAND_bytes(state, b));
  return b;
}

TEST(RandomState, OutputsDifferBetweenCallsAndStates) {
  State a, b;
  std::set<Block> seen;
  for (int i = 0; i < 50; ++i) {
    EXPECT_TRUE(seen.insert(Draw(a.get())).second);
    EXPECT_TRUE(seen.insert(Draw(b.get())).second);
  }
  // Stirring in the same bytes keeps two states apart.
  const std::array<uint8_t, 5> same = {1, 2, 3, 4, 5};
  RandAdd(a.get(), same);
  RandAdd(b.get(), same);
  EXPECT_NE(Draw(a.get()), Draw(b.get()));
}

TEST(RandomState, EveryLengthIsFilled) {
  State state;
  // Lengths around the 16-byte output chunks and beyond the pool.
  for (size_t size : {0, 1, 15, 16, 17, 40, 1023, 1500}) {
    std::vector<uint8_t> out(size, 0);
    ASSERT_TRUE(RAND_bytes(state.get(), out));
    if (size >= 16) {
      // Any 16-byte output chunk that is all zero would mean it was never written.
      for (size_t off = 0; off + 16 <= size; off += 16) {
        EXPECT_NE(std::vector<uint8_t>(out.begin() + off, out.begin() + off + 16),
                  std::vector<uint8_t>(16, 0))
            << size << " at " << off;
      }
    }
  }
  // Large stirs wrap the pool.
  std::vector<uint8_t> input(3000, 0xA5);
  RandAdd(state.get(), input);
  std::vector<uint8_t> out(64);
  EXPECT_TRUE(RAND_bytes(state.get(), out));
}

TEST(RandomState, UnregisteredHandlesAreRefused) {
  RandHandle freed = RandCreate(1);
  RandFree(freed);
  int local = 0;
  for (RandHandle handle : {RandHandle{nullptr}, freed, reinterpret_cast<RandHandle>(&local)}) {
    Block out{};
    try {
      RAND_bytes(handle, out);
      ADD_FAILURE() << "RAND_bytes accepted " << handle;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "RAND_bytes invalid handle");
    }
    try {
      RandAdd(handle, out);
      ADD_FAILURE() << "RandAdd accepted " << handle;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "RAND_add invalid handle");
    }
    RandFree(handle);  // ignored
  }
}

TEST(RandomState, ThreadsShareAStateSafely) {
  State shared;
  std::mutex mutex;
  std::set<Block> seen;
  std::atomic<int> duplicates{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      State own;
      for (int i = 0; i < 40; ++i) {
        const Block b = Draw(t % 2 ? shared.get() : own.get());
        std::lock_guard<std::mutex> lock(mutex);
        if (!seen.insert(b).second) ++duplicates;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(duplicates.load(), 0);
  EXPECT_EQ(seen.size(), 160u);
}

TEST(RandomState, FreeWhileInUseWaitsForTheRunningCalls) {
  for (int round = 0; round < 20; ++round) {
    RandHandle state = RandCreate(2);
    std::atomic<int> unexpected{0};
    std::thread user([&] {
      for (int i = 0; i < 20; ++i) {
        std::vector<uint8_t> out(100);
        try {
          if (!RAND_bytes(state, out)) ++unexpected;
        } catch (const Error& e) {
          if (std::string(e.what()) != "RAND_bytes invalid handle") ++unexpected;
        }
      }
    });
    std::this_thread::yield();
    RandFree(state);
    user.join();
    EXPECT_EQ(unexpected.load(), 0);
  }
}

TEST(RandomState, StatesLeftAreLoggedNotThrown) {
  std::vector<std::string> lines;
  SetRandomLog([&lines](const std::string& line) { lines.push_back(line); });
  ASSERT_EQ(ReportRandomStateLeaks(), 0u);
  EXPECT_TRUE(lines.empty());
  {
    State one, two;
    EXPECT_EQ(ReportRandomStateLeaks(), 2u);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Resource leak: 2 instance(s) of RandHandle left");
  EXPECT_EQ(ReportRandomStateLeaks(), 0u);
  SetRandomLog(nullptr);
}

// Exit code 0 when a state whose mixing hash fails refuses output and wipes the buffer.
int DrawWithFailingLibrary() {
  setenv("QUILLON_LIB4145", QUILLON_FAILING_LIB4145_PATH, 1);
  RandHandle state = RandCreate(3);
  std::array<uint8_t, 20> out;
  out.fill(0x55);
  const bool first = RAND_bytes(state, out);
  const bool wiped = out == std::array<uint8_t, 20>{};
  const bool second = RAND_bytes(state, out);
  RandFree(state);
  return !first && wiped && !second ? 0 : 1;
}

TEST(RandomStateDeathTest, FailedMixingGivesNoOutput) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a fresh process, so that the failing library is the one loaded.
  EXPECT_EXIT(std::exit(DrawWithFailingLibrary()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quillon::ackseal
