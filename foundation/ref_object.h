#pragma once
// The base of every object that several owners share (records, sets, remote proxies).
// Whoever creates one holds the first reference; each further holder calls AddRef when it takes
// the pointer and Release when it drops it. Nobody deletes such an object directly, and it is
// always created with new.

#include <atomic>
#include <cstdint>

namespace quillon {

class TRefObject {
 public:
  TRefObject() = default;
  TRefObject(const TRefObject&) = delete;
  TRefObject& operator=(const TRefObject&) = delete;

  // Takes one more reference and returns the object, so a holder gets both in one step.
  virtual TRefObject* AddRef();

  int32_t RefCount() const { return ref_count_.load(std::memory_order_relaxed); }

 protected:
  // Only Release destroys.
  virtual ~TRefObject() = default;

 private:
  friend int32_t Release(TRefObject* obj);
  std::atomic<int32_t> ref_count_{1};
};

// Drops one reference: nullptr gives 0 and does nothing; otherwise the count is decremented
// atomically and returned, and the object is destroyed when it reaches zero or less.
int32_t Release(TRefObject* obj);

}  // namespace quillon
