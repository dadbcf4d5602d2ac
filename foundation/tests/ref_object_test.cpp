/*
 * Checks the intrusive reference count of TRefObject through a probe that counts its own
 * destruction. A new object starts at one reference, and Release returns the count left and
 * destroys the object when that count reaches zero. AddRef and Release pairs run from several
 * threads must leave the count exact.
 */
#include "foundation/ref_object.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quillon {
namespace {

// Increments the caller's counter in its destructor, so a test sees exactly when and how often
// Release deletes it.
class Probe : public TRefObject {
 public:
  explicit Probe(int* destroyed) : destroyed_(destroyed) {}
  ~Probe() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

TEST(RefObject, ReleaseDestroysAtTheLastReference) {
  EXPECT_EQ(Release(nullptr), 0);

  int destroyed = 0;
  Probe* once = new Probe(&destroyed);
  EXPECT_EQ(once->RefCount(), 1);
  EXPECT_EQ(Release(once), 0);
  EXPECT_EQ(destroyed, 1);

  Probe* shared = new Probe(&destroyed);
  EXPECT_EQ(shared->AddRef(), shared);
  EXPECT_EQ(Release(shared), 1);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(shared->RefCount(), 1);
  EXPECT_EQ(Release(shared), 0);
  EXPECT_EQ(destroyed, 2);
}

TEST(RefObject, CountsStayExactUnderConcurrentHolders) {
  int destroyed = 0;
  Probe* obj = new Probe(&destroyed);
  constexpr int kThreads = 4;
  constexpr int kRounds = 10000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The main thread's first reference is held until after join, so the count stays at one or
    // more and the object must never be destroyed inside the loop. A lost update would show up as
    // a final count other than 1.
    threads.emplace_back([obj] {
      for (int i = 0; i < kRounds; ++i) {
        obj->AddRef();
        Release(obj);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(obj->RefCount(), 1);
  EXPECT_EQ(destroyed, 0);
  Release(obj);
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace quillon
