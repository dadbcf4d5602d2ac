/*
 * Calls a callback periodically on a worker thread. Start first stops any earlier worker, then
 * launches Run, which waits the interval on wake_ and calls the callback with mutex_ released, so
 * Stop and Enabled never block behind a running callback. Stop sets stop_ under the lock, wakes
 * the worker and joins it unless Stop is running on the worker itself.
 */
#include "control/timeout_timer.h"

#include <exception>
#include <string>
#include <utility>

#include "foundation/app_error_channel.h"

namespace quillon {

TTimeoutTimer::TTimeoutTimer(std::function<void()> on_timer) : on_timer_(std::move(on_timer)) {}

TTimeoutTimer::~TTimeoutTimer() {
  Stop();
}

void TTimeoutTimer::Start(std::chrono::milliseconds interval) {
  Stop();
  std::lock_guard lock(mutex_);
  stop_ = false;
  running_ = true;
  thread_ = std::thread([this, interval] { Run(interval); });
}

void TTimeoutTimer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    running_ = false;
  }
  wake_.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool TTimeoutTimer::Enabled() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void TTimeoutTimer::Run(std::chrono::milliseconds interval) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // The predicate makes the wait return true as soon as Stop sets stop_, even partway through an
    // interval, so the worker exits without one more call.
    if (wake_.wait_for(lock, interval, [this] { return stop_; })) return;
    lock.unlock();
    try {
      on_timer_();
    } catch (const std::exception& e) {
      AppError(2, std::string("Unexpected exception in 'TTimeoutTimer.FOnTimer' ") + e.what());
    } catch (...) {
      AppError(2, "Unexpected exception in 'TTimeoutTimer.FOnTimer' ");
    }
    lock.lock();
  }
}

}  // namespace quillon
