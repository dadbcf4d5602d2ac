// Handle frees: the server holds every handle it gave out until it hears that it was freed.
// Proxies that go queue their server handles here; the list goes out (513) once it is longer
// than kFreeHandlesThreshold, never between a request and its replies, and at Finalize.
#include <algorithm>
#include <mutex>
#include <vector>

#include "drivers/proxy_drv_holder.h"
#include "drivers/proxy_objects.h"
#include "foundation/little_endian.h"

#include "proxy_requests.h"

namespace quillon {

using namespace proxy;
using namespace driver_export;

namespace {

// Server handles per 513 request: the payload holds the driver id and one blob.
constexpr size_t kHandlesPerFree = (kMaxPacketPayload - kIdParamSize - 4) / 4;

}  // namespace

void TProxyDrvHolder::QueueFree(uint32_t server_handle) {
  bool due = false;
  {
    std::lock_guard lock(frees_guard_);
    pending_frees_.push_back(server_handle);
    due = busy_ == 0 && pending_frees_.size() > kFreeHandlesThreshold;
  }
  if (due) SendPendingFrees();
}

void TProxyDrvHolder::SendPendingFrees() {
  std::vector<uint32_t> handles;
  {
    std::lock_guard lock(frees_guard_);
    handles.swap(pending_frees_);
  }
  for (size_t start = 0; start < handles.size(); start += kHandlesPerFree) {
    const size_t count = std::min(kHandlesPerFree, handles.size() - start);
    std::vector<uint8_t> bytes(count * 4);
    for (size_t i = 0; i < count; ++i) StoreLe32(bytes.data() + 4 * i, handles[start + i]);
    Post(kReqFreeHandles, [&](TltldStream& s) { WriteHandles(s, bytes); });
  }
}

int32_t TProxyDrvHolder::Finalize() {
  GuardVoid(kFinalize, [&] { SendPendingFrees(); });
  return -1;
}

void TProxyDrvHolder::FreeHandle(QHandle handle) {
  GuardVoid(kFreeHandle, [&] { Release(TProxyObject::FromHandle(handle)); });
}

}  // namespace quillon
