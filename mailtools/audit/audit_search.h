#pragma once
// The message audit search: the request built from one criterion, and the search itself, which
// runs on a worker thread of its own so that the window stays responsive while the server goes
// through a large audit trail.
//
// The worker opens its own audit set and asks for one match at a time, waiting for each answer
// before it asks again, so it never has more than one request in flight on the connection; the
// connection lets the worker's requests and the window's take turns. Rows are handed over
// through a queue that the window empties at its own pace. Stop only asks: it returns at once,
// and the worker ends as soon as the request in flight is answered.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "mailtools/audit/audit_rows.h"

namespace quillon {

class TDrivers;

enum class TAuditCriterion { kId, kFrom, kTo };

inline constexpr char kInvalidMessageId[] = "Invalid message ID";

// The tagged item the audit set is searched with. By identifier the text must be exactly 16
// hexadecimal digits (the number, most significant first); nothing otherwise (the caller shows
// kInvalidMessageId). By sender or recipient the text is sent as it stands.
std::optional<std::vector<uint8_t>> AuditSearchRequest(TAuditCriterion criterion,
                                                       std::string_view text);

class TAuditSearch {
 public:
  // The connection must outlive the search. By identifier the server is asked for the exact
  // match; senders and recipients it compares in its own way.
  TAuditSearch(TDrivers& drivers, std::vector<uint8_t> request, TAuditCriterion criterion);
  // Asks the worker to stop and waits for it.
  ~TAuditSearch();
  TAuditSearch(const TAuditSearch&) = delete;
  TAuditSearch& operator=(const TAuditSearch&) = delete;

  void Start();
  // Asks the worker to stop after the request in flight; never waits.
  void Stop() { stop_ = true; }
  bool StopAsked() const { return stop_; }
  // True from Start until the worker has ended.
  bool Running() const { return running_; }
  // The audit set could not be opened; the search found nothing.
  bool Failed() const { return failed_; }
  // Rows found so far (taken or not).
  size_t Found() const { return found_; }
  // The rows found since the last call, in the order found.
  std::vector<TAuditEntry> TakeRows();

 private:
  void Run();

  TDrivers& drivers_;
  const std::vector<uint8_t> request_;
  const bool exact_;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> failed_{false};
  std::atomic<size_t> found_{0};
  std::mutex rows_lock_;
  std::vector<TAuditEntry> rows_;
};

}  // namespace quillon
