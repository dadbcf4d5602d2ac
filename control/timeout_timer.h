#pragma once
// A periodic timer on its own thread. An exception from the callback goes to the application
// error channel and the timer goes on.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quillon {

class TTimeoutTimer {
 public:
  explicit TTimeoutTimer(std::function<void()> on_timer);
  // Stops.
  ~TTimeoutTimer();
  TTimeoutTimer(const TTimeoutTimer&) = delete;
  TTimeoutTimer& operator=(const TTimeoutTimer&) = delete;

  // Calls the callback every `interval` from now on (restarting a running timer).
  void Start(std::chrono::milliseconds interval);
  // No more calls; waits for a call in progress. Not for use from the callback itself.
  void Stop();
  bool Enabled() const;

 private:
  void Run(std::chrono::milliseconds interval);

  std::function<void()> on_timer_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool running_ = false;
  std::thread thread_;
};

}  // namespace quillon
