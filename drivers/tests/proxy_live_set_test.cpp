#include "proxy_live_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <unordered_set>
#include <vector>

namespace quillon {
namespace {

// Addresses as objects have them: 16-byte aligned, many of them close together, so that their
// probes run into each other.
const void* Address(uint64_t n) {
  return reinterpret_cast<const void*>(uintptr_t{0x10000} + n * 16);
}

// Random adds and removes against a reference set, growing well past the first table: every
// member is found and nothing else is, however removals shifted the entries after them.
TEST(LiveProxySetTest, FollowsAReferenceSetThroughAddsRemovesAndGrowth) {
  TLiveProxySet set;
  std::unordered_set<const void*> reference;
  std::mt19937_64 random(7);
  for (int step = 0; step < 60000; ++step) {
    // Adds win for the first half, removes for the second.
    const bool add = (random() % 100) < (step < 30000 ? 70u : 30u);
    const void* object = Address(random() % 8000);
    if (add) {
      set.Insert(object);
      reference.insert(object);
    } else {
      set.Erase(object);
      reference.erase(object);
    }
    if (step % 997 == 0) {
      for (uint64_t n = 0; n < 8000; ++n)
        ASSERT_EQ(set.Contains(Address(n)), reference.contains(Address(n))) << step << " " << n;
    }
  }
  EXPECT_EQ(set.Size(), reference.size());
  size_t visited = 0;
  set.ForEach([&](const void* object) {
    EXPECT_TRUE(reference.contains(object));
    ++visited;
  });
  EXPECT_EQ(visited, reference.size());
  EXPECT_FALSE(set.Contains(nullptr));
}

// Look-ups without the lock while another thread adds, removes and grows the table: a member
// that stays is always found, and an address never added never is.
TEST(LiveProxySetTest, LookUpsDuringChangesNeverMissAMember) {
  TLiveProxySet set;
  std::vector<const void*> steady;
  for (uint64_t n = 0; n < 300; ++n) {
    steady.push_back(Address(n * 3));
    set.Insert(steady.back());
  }
  std::atomic<bool> done{false};
  std::thread changer([&] {
    std::mt19937_64 random(11);
    // Near half full, so that probes run long and removals shift many entries; once, the table
    // grows past its first size.
    for (int round = 0; round < 600 && !done; ++round) {
      std::vector<const void*> added;
      const uint64_t count = round == 300 ? 3000 : 200;
      for (uint64_t n = 0; n < count; ++n) {
        const void* object = Address(n * 3 + 1 + random() % 2);
        set.Insert(object);
        added.push_back(object);
      }
      for (const void* object : added) set.Erase(object);
    }
    done = true;
  });
  uint64_t looks = 0;
  while (!done) {
    for (const void* object : steady) ASSERT_TRUE(set.Contains(object));
    ASSERT_FALSE(set.Contains(Address(1u << 20)));
    ++looks;
  }
  changer.join();
  EXPECT_GT(looks, 0u);
  EXPECT_EQ(set.Size(), steady.size());
}

}  // namespace
}  // namespace quillon
