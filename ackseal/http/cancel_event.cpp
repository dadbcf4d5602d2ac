/*
 * Wraps a non-blocking eventfd: Set adds one to its counter, which makes it readable. IsSet polls
 * it with a zero time-out and never reads it, so a set event stays set.
 */
#include "ackseal/http/cancel_event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "foundation/error.h"

namespace quillon::ackseal {

TCancelEvent::TCancelEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) throw Error("Cannot create cancel event");
}

TCancelEvent::~TCancelEvent() {
  close(fd_);
}

void TCancelEvent::Set() {
  const uint64_t one = 1;
  // The counter only grows; a full counter is already readable.
  [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof(one));
}

bool TCancelEvent::IsSet() const {
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

}  // namespace quillon::ackseal
