#pragma once
// The records of a demo server, written through the stand-in driver's exports so that the
// stores hold exactly what the driver itself wrote. Bulk data goes in one write operation per
// data set.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/guid.h"
#include "standins/demo_server/driver_client.h"

namespace quillon::demo {

struct ContentPlan {
  // Users of each domain, in domain order.
  std::vector<int> users_per_domain;
  // The driver that holds users, folders and messages (tags 5, 7 and 6 of the records).
  TGuid store_guid;
  // Seconds since 1970: arrival times and the high half of message numbers.
  int64_t now = 0;
  // A folder for the message files handed to the driver.
  std::string spool_folder;
};

// A stored message, for the audit trail.
struct MessageTrace {
  int64_t number;
  int32_t size;
  std::string sender;
  std::string recipient;
  int32_t received;
};

struct ContentSummary {
  int domains = 0;
  int users = 0;
  int folders = 0;
  int messages = 0;
  int groups = 0;
  int rules = 0;
  int list_entries = 0;
  int schedules = 0;
  int etrn_atrn_jobs = 0;
  int remote_pop_jobs = 0;
  int audits = 0;
  std::vector<MessageTrace> traces;
};

// The domains with their users, folders and messages, the groups, rules, black and white
// lists, schedules and jobs. Raises DemoError.
void FillMainStore(DriverClient& driver, const ContentPlan& plan, ContentSummary& summary);

// Audit records of the stored messages. Raises DemoError.
void FillAuditTrail(DriverClient& driver, ContentSummary& summary);

// The demo's user passwords (the README and --help name it).
inline constexpr char kDemoUserPassword[] = "password";

}  // namespace quillon::demo
