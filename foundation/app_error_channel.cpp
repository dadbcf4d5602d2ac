/*
 * Keeps one process-wide TAppErrorChannel in a shared pointer guarded by a mutex. Starting builds
 * a new channel outside the lock and swaps it in. Stopping clears the pointer. AppError copies the
 * pointer under the lock and reports outside it, so a report that races with a stop still finishes
 * on the channel it copied. Each channel filters reports by its own settings before writing to its
 * log file.
 */
#include "foundation/app_error_channel.h"

#include <mutex>

#include "foundation/log_line.h"

namespace quillon {

namespace {

// An empty folder stays empty rather than becoming "/"; "logs" becomes "logs/", and "logs/" is
// left as it is.
std::string FolderPath(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::mutex& ChannelMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<TAppErrorChannel>& Channel() {
  static std::shared_ptr<TAppErrorChannel> channel;
  return channel;
}

}  // namespace

TAppErrorChannel::TAppErrorChannel(const AppErrorSettings& settings, platform::Clock& clock)
    : log_to_file_(settings.log_to_file),
      log_level_(settings.log_level),
      file_(LogFileKind::kAppErr, FolderPath(settings.log_folder) + kAppErrorFilePattern,
            kLogSplitBySize, kAppErrorSizeLimitKb, clock) {}

void TAppErrorChannel::Report(int level, std::string_view text) noexcept {
  if (!log_to_file_ || level > log_level_) return;
  file_.Write(kErrorLineKind, text);
}

void StartAppErrorChannel(const AppErrorSettings& settings, platform::Clock& clock) {
  auto channel = std::make_shared<TAppErrorChannel>(settings, clock);
  std::lock_guard lock(ChannelMutex());
  Channel() = std::move(channel);
}

void StopAppErrorChannel() {
  std::lock_guard lock(ChannelMutex());
  Channel().reset();
}

void AppError(int level, std::string_view text) noexcept {
  std::shared_ptr<TAppErrorChannel> channel;
  {
    std::lock_guard lock(ChannelMutex());
    channel = Channel();
  }
  if (channel) channel->Report(level, text);
}

}  // namespace quillon
