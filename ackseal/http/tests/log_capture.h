/*
 * Stores every logged line under a mutex, so tests can check afterwards, even when the log is
 * written from other threads, whether an exact line or a fragment was reported.
 */
#pragma once
// A log sink that keeps every line, for tests that look at what was reported.

#include <mutex>
#include <string>
#include <vector>

#include "ackseal/http/http_log.h"

namespace quillon::ackseal::testing {

class TLogCapture : public IHttpLog {
 public:
  void Log(const std::string& line) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }
  // Contains needs an exact line and AnyContains only a substring; both search a copy, so the lock
  // is not held during the search.
  bool Contains(const std::string& line) const {
    for (const std::string& l : Lines()) {
      if (l == line) return true;
    }
    return false;
  }
  bool AnyContains(const std::string& text) const {
    for (const std::string& l : Lines()) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace quillon::ackseal::testing
