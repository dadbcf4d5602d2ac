#pragma once
// A flag that, once set, wakes every wait of the sockets that watch it: the way to stop an
// exchange from another thread.

namespace quillon::ackseal {

class TCancelEvent {
 public:
  // Throws quillon::Error when the system has no event object to give.
  TCancelEvent();
  ~TCancelEvent();
  TCancelEvent(const TCancelEvent&) = delete;
  TCancelEvent& operator=(const TCancelEvent&) = delete;

  // Thread-safe; setting twice is harmless.
  void Set();
  bool IsSet() const;
  // Readable once set, for poll().
  int Fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace quillon::ackseal
