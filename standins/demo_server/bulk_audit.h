#pragma once
// A large audit trail for tests and benchmarks of the audit search: records written straight
// into the audit store of a demo server folder, in one transaction, which takes seconds where
// writing them through the driver would take minutes. The server must not be running.

#include <cstdint>
#include <functional>
#include <string>

namespace quillon::demo {

struct BulkAudit {
  int64_t number = 0;
  int32_t size = 0;
  std::string sender;
  std::string recipient;
  int32_t received = 0;
};

// Appends count records to the audit store of the folder (".\DB\Audit.db"), record i (from 0)
// being what make(i) returns; its other times are delivered = received + 2 and full read =
// received + 600, the rest 0. Raises DemoError.
void AddBulkAuditTrail(const std::string& folder, int64_t count,
                       const std::function<BulkAudit(int64_t)>& make);

}  // namespace quillon::demo
