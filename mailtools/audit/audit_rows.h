#pragma once
// Audit records as the search shows them: one row per record with the texts of its nine columns,
// and the texts the administrator copies from selected rows.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

class TMsgAudit;

// The values of one audit record, copied out of the record so that rows outlive the search.
struct TAuditEntry {
  int64_t number = 0;
  int32_t size = 0;
  std::string sender;
  std::string recipient;
  // Received, delivered, partly read, fully read, deleted: seconds since 1970 (UTC), 0 for not
  // yet.
  std::array<int32_t, 5> times{};
};

TAuditEntry AuditEntryOf(TMsgAudit& record);

enum TAuditColumn {
  kAuditId,
  kAuditSize,
  kAuditFrom,
  kAuditTo,
  kAuditReceived,
  kAuditDelivered,
  kAuditPartialRead,
  kAuditFullRead,
  kAuditDeleted,
  kAuditColumnCount
};

struct TAuditColumnInfo {
  const char* caption;
  int width;          // in pixels
  const char* label;  // of the line in "Copy all data"
};
const TAuditColumnInfo& AuditColumn(int column);

// The message number as 16 upper-case hexadecimal digits, most significant first.
std::string AuditIdText(int64_t number);
// "-" for 0, else the local date and time with the zone, as "4 Mar 2026 09:05:00 +0100".
std::string AuditTimeText(int32_t seconds);
// The text of a column of the entry.
std::string AuditCellText(const TAuditEntry& entry, int column);

// The texts put on the clipboard from the selected rows (in list order); each is empty for no
// rows. Lines are joined with CR LF.
// One column's values, one per line.
std::string CopyAuditColumn(const std::vector<TAuditEntry>& rows, int column);
// For each row a block of nine labelled lines; blocks are separated by an empty line.
std::string CopyAuditRows(const std::vector<TAuditEntry>& rows);
// The rows grouped by sender (in ordinal order; a sender's rows keep their list order): per group
// "From: sender", a heading line and one line per row with the recipient, the received time and
// the full-read time in columns of 50, 26 and 26 characters.
std::string AuditReadingReport(const std::vector<TAuditEntry>& rows);

}  // namespace quillon
