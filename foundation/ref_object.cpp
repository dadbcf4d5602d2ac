#include "foundation/ref_object.h"

namespace quillon {

TRefObject* TRefObject::AddRef() {
  ref_count_.fetch_add(1, std::memory_order_relaxed);
  return this;
}

int32_t Release(TRefObject* obj) {
  if (obj == nullptr) return 0;
  // Acquire-release ordering on the decrement makes every holder's writes visible to the
  // destructor.
  int32_t count = obj->ref_count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count <= 0) delete obj;
  return count;
}

}  // namespace quillon
