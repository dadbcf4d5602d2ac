/*
 * Keeps the driver log hook, the error hook and the direct-mode flag in atomics, so each read or
 * store is one atomic operation. Forwarding a message loads the hook once and skips it when it is
 * nil.
 */
#include "drivers/driver_hooks.h"

#include <atomic>
#include <string>

namespace quillon {

namespace {

std::atomic<TDrvLogHook> g_driver_log_hook{nullptr};
std::atomic<TErrorHook> g_error_hook{nullptr};
std::atomic<bool> g_direct_mode{true};

void Send(void (*hook)(const char*), std::string_view text) {
  if (hook == nullptr) return;
  // The hook takes a C string, and the view need not be terminated, so it is first copied into a
  // terminated string.
  std::string terminated(text);
  hook(terminated.c_str());
}

}  // namespace

TDrvLogHook DriverLogHook() {
  return g_driver_log_hook.load();
}

void SetDriverLogHook(TDrvLogHook hook) {
  g_driver_log_hook.store(hook);
}

void LogDriverMessage(std::string_view text) {
  Send(g_driver_log_hook.load(), text);
}

TErrorHook ErrorHook() {
  return g_error_hook.load();
}

void SetErrorHook(TErrorHook hook) {
  g_error_hook.store(hook);
}

void ReportToErrorHook(std::string_view text) {
  Send(g_error_hook.load(), text);
}

bool DirectMode() {
  return g_direct_mode.load();
}

void SetDirectMode(bool value) {
  g_direct_mode.store(value);
}

}  // namespace quillon
