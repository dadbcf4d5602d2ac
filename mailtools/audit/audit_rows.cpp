/*
 * Turns message audit records into display text. AuditEntryOf copies a record into a TAuditEntry,
 * and AuditCellText formats one column of such an entry. The copy and report functions join those
 * cells with CRLF line breaks. Times are seconds since the epoch, shown in local time with the
 * zone offset; 0 shows as "-".
 */
#include "mailtools/audit/audit_rows.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "model/msg_audit.h"

namespace quillon {

namespace {

// CopyAuditRows pairs kColumns[i].label with AuditCellText(row, i), so entry i must describe the
// column with index i. Each label is padded to 14 characters so the values line up.
constexpr TAuditColumnInfo kColumns[kAuditColumnCount] = {
    {"ID", 120, "ID:           "},           {"Size", 80, "Size:         "},
    {"From", 150, "From:         "},         {"To", 150, "To:           "},
    {"Received", 150, "Received:     "},     {"Delivered", 150, "Delivered:    "},
    {"Partial read", 150, "Partial read: "}, {"Full read", 150, "Full read:    "},
    {"Deleted", 150, "Deleted:      "},
};

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr char kCrLf[] = "\r\n";

// Each field is padded and cut to its width: 50 + 3 + 26 + 3 + 26 = 108 characters plus the NUL
// fit the 128-byte buffer. Longer texts are truncated, never overflowed.
std::string ReportLine(const std::string& first, const std::string& second,
                       const std::string& third) {
  char line[128];
  std::snprintf(line, sizeof line, "%-50.50s | %-26.26s | %-26.26s", first.c_str(), second.c_str(),
                third.c_str());
  return line;
}

}  // namespace

TAuditEntry AuditEntryOf(TMsgAudit& record) {
  TAuditEntry entry;
  entry.number = record.MessageNumber();
  entry.size = record.Size();
  entry.sender = record.Sender();
  entry.recipient = record.Recipient();
  // The order Received, Delivered, PartlyRead, FullyRead, Deleted matches the columns
  // kAuditReceived to kAuditDeleted. AuditCellText indexes times by column - kAuditReceived.
  entry.times = {record.Received(), record.Delivered(), record.PartlyRead(), record.FullyRead(),
                 record.Deleted()};
  return entry;
}

const TAuditColumnInfo& AuditColumn(int column) {
  // Out-of-range columns are clamped: -1 gives the ID column and 99 gives the last column,
  // Deleted.
  return kColumns[std::clamp(column, 0, kAuditColumnCount - 1)];
}

std::string AuditIdText(int64_t number) {
  // Sixteen hex digits plus the NUL. A negative number prints as its two's-complement bits, so -1
  // gives FFFFFFFFFFFFFFFF.
  char text[17];
  std::snprintf(text, sizeof text, "%016llX",
                static_cast<unsigned long long>(static_cast<uint64_t>(number)));
  return text;
}

std::string AuditTimeText(int32_t seconds) {
  if (seconds == 0) return "-";
  const time_t when = seconds;
  std::tm local{};
  // A time the C library cannot convert shows as "-", like an unset one.
  if (localtime_r(&when, &local) == nullptr) return "-";
  // tm_gmtoff is in seconds east of UTC. Example: -12600 gives 210 minutes, printed as "-0330"
  // (210 / 60 = 3, 210 % 60 = 30).
  const long offset = local.tm_gmtoff;
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  char text[64];
  std::snprintf(text, sizeof text, "%d %s %d %2.2d:%2.2d:%2.2d %s%2.2ld%2.2ld", local.tm_mday,
                kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec, offset < 0 ? "-" : "+", minutes / 60, minutes % 60);
  return text;
}

std::string AuditCellText(const TAuditEntry& entry, int column) {
  switch (column) {
    case kAuditId:
      return AuditIdText(entry.number);
    case kAuditSize:
      return std::to_string(entry.size);
    case kAuditFrom:
      return entry.sender;
    case kAuditTo:
      return entry.recipient;
    default:
      if (column >= kAuditReceived && column <= kAuditDeleted)
        return AuditTimeText(entry.times[static_cast<size_t>(column - kAuditReceived)]);
      // Any other column gives an empty cell.
      return {};
  }
}

// The cells are joined with CRLF, with no line break after the last one; an empty list gives an
// empty string.
std::string CopyAuditColumn(const std::vector<TAuditEntry>& rows, int column) {
  std::string text;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) text += kCrLf;
    text += AuditCellText(rows[i], column);
  }
  return text;
}

std::string CopyAuditRows(const std::vector<TAuditEntry>& rows) {
  std::string text;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Records are separated by a blank line, and each column sits on its own labelled line.
    if (i > 0) text += "\r\n\r\n";
    for (int column = 0; column < kAuditColumnCount; ++column) {
      if (column > 0) text += kCrLf;
      text += kColumns[column].label + AuditCellText(rows[i], column);
    }
  }
  return text;
}

std::string AuditReadingReport(const std::vector<TAuditEntry>& rows) {
  std::vector<const TAuditEntry*> sorted;
  for (const TAuditEntry& row : rows) sorted.push_back(&row);
  // The sort is stable, so one sender's messages keep their input order, and a "From:" heading is
  // written each time the sender changes.
  std::stable_sort(sorted.begin(), sorted.end(), [](const TAuditEntry* a, const TAuditEntry* b) {
    return a->sender < b->sender;
  });
  std::string text;
  for (size_t i = 0; i < sorted.size(); ++i) {
    const TAuditEntry& row = *sorted[i];
    if (i == 0 || row.sender != sorted[i - 1]->sender) {
      if (i > 0) text += "\r\n\r\n";
      text += "From: " + row.sender + kCrLf + ReportLine("", "Received", "Read");
    }
    // times[0] is the received time and times[3] the fully-read time.
    text +=
        kCrLf + ReportLine(row.recipient, AuditTimeText(row.times[0]), AuditTimeText(row.times[3]));
  }
  return text;
}

}  // namespace quillon
