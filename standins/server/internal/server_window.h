#pragma once
// The server's window in the block shared with consoles on this machine: while the server runs,
// offset 0 of its folder's block names it, and the notices that a console in exclusive mode sends
// about its reads and writes (messages 1025 to 1028) are received and logged.

#include <atomic>
#include <memory>
#include <thread>

#include "drivers/shared_block.h"
#include "standins/server/server_log.h"

namespace quillon::server {

class TServerWindow {
 public:
  // Registers the window in the block of the current folder (the server's). Throws
  // PlatformError when the block or the window's socket cannot be had.
  explicit TServerWindow(TServerLog& log);
  // Takes the window out of the block (when it still names it) and stops receiving.
  ~TServerWindow();
  TServerWindow(const TServerWindow&) = delete;
  TServerWindow& operator=(const TServerWindow&) = delete;

  uint32_t Window() const { return receiver_.Window(); }

 private:
  void Receive();

  TServerLog& log_;
  TSharedBlock block_;
  ServerWindowReceiver receiver_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace quillon::server
