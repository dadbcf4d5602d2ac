/*
 * Turns one search criterion and its text into the tagged item the audit set is searched with, and
 * runs that search on a worker thread that fetches matching records one at a time and queues
 * copies of their values. Start launches Run; the window drains the queue with TakeRows, which
 * swaps it out under rows_lock_; the destructor sets stop_ and joins. The stop_, running_, failed_
 * and found_ flags are atomics because the worker writes them while the window reads them.
 */
#include "mailtools/audit/audit_search.h"

#include "model/registry_sets.h"

namespace quillon {

namespace {

// Gives -1 for anything but a digit of either case, so a blank or a 'G' makes the identifier
// invalid.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::vector<uint8_t>> AuditSearchRequest(TAuditCriterion criterion,
                                                       std::string_view text) {
  switch (criterion) {
    case TAuditCriterion::kId: {
      // Sixteen digits fill the 64 bits exactly; shorter or longer text is refused, not padded.
      if (text.size() != 16) return std::nullopt;
      uint64_t number = 0;
      for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        // Each digit shifts the value four bits left, so "0123456789abcDEF" becomes
        // 0x0123456789ABCDEF.
        number = number << 4 | static_cast<uint64_t>(digit);
      }
      // The item holds the number least significant byte first.
      return AuditNumberItem(static_cast<int64_t>(number));
    }
    case TAuditCriterion::kFrom:
      return AuditSenderItem(text);
    case TAuditCriterion::kTo:
      return AuditRecipientItem(text);
  }
  // Only reached for a value outside the three enumerators.
  return std::nullopt;
}

TAuditSearch::TAuditSearch(TDrivers& drivers, std::vector<uint8_t> request,
                           TAuditCriterion criterion)
    : drivers_(drivers), request_(std::move(request)), exact_(criterion == TAuditCriterion::kId) {}

// The worker uses this object's members, so it must be joined before they are destroyed.
TAuditSearch::~TAuditSearch() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

void TAuditSearch::Start() {
  // A second Start while the worker thread exists does nothing.
  if (worker_.joinable()) return;
  // Set before the thread exists, so Running() is already true when Start returns.
  running_ = true;
  worker_ = std::thread([this] { Run(); });
}

std::vector<TAuditEntry> TAuditSearch::TakeRows() {
  std::lock_guard lock(rows_lock_);
  // Leaves rows_ empty, so each row is handed out only once.
  return std::exchange(rows_, {});
}

void TAuditSearch::Run() {
  {
    // The inner scope releases the audit set before running_ turns false.
    TRefHolder<TMsgAudits> audits(OpenMsgAudits(drivers_));
    if (!audits) {
      failed_ = true;
    } else {
      // The first match is searched from no record; each later one from the record before it.
      TMsgAudit* record = audits->FindNextByValue(nullptr, request_.data(), exact_, false);
      while (record != nullptr) {
        TAuditEntry entry = AuditEntryOf(*record);
        {
          std::lock_guard lock(rows_lock_);
          rows_.push_back(std::move(entry));
        }
        ++found_;
        // Stop is checked only after the current row is queued and counted, so a found row is
        // never lost; the record is released here because the loop ends without passing it on.
        if (stop_) {
          Release(record);
          break;
        }
        record = audits->FindNextByValue(record, request_.data(), exact_, true);
      }
    }
  }
  running_ = false;
}

}  // namespace quillon
