#pragma once
// The message audit trail (data-set type 32): read-only entries, found by search. Times are
// seconds since 1970-01-01 UTC, 0 for not yet.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/custom_record.h"
#include "model/record_set.h"

namespace quillon {

class TMsgAudit : public TCustomRecord {
 public:
  using TCustomRecord::TCustomRecord;

  enum Tag : uint32_t {
    kMessageNumber = 2,
    kSize = 3,
    kSender = 4,
    kRecipient = 5,
    kReceived = 6,
    kDelivered = 7,
    kPartlyRead = 8,
    kFullyRead = 9,
    kDeleted = 10,
  };

  // The same value as the message's tag 5.
  int64_t MessageNumber() { return GetInt64(kMessageNumber); }
  int32_t Size() { return GetInt(kSize); }
  std::string Sender() { return GetStr(kSender); }
  std::string Recipient() { return GetStr(kRecipient); }
  int32_t Received() { return GetInt(kReceived); }
  int32_t Delivered() { return GetInt(kDelivered); }
  int32_t PartlyRead() { return GetInt(kPartlyRead); }
  int32_t FullyRead() { return GetInt(kFullyRead); }
  int32_t Deleted() { return GetInt(kDeleted); }
};

// The tagged items the audit search looks for.
std::vector<uint8_t> AuditNumberItem(int64_t message_number);
std::vector<uint8_t> AuditSenderItem(std::string_view address);
std::vector<uint8_t> AuditRecipientItem(std::string_view address);

class TMsgAudits : public TRecordSet<TMsgAudit> {
 public:
  TMsgAudits(TDrvList* drivers, TDrvHolder* driver, QHandle handle, TCustomRecord* parent = nullptr)
      : TRecordSet(drivers, driver, handle, kMsgAudits, parent) {}

  // Under a read operation, the next entry after `after` (from the first for nil) whose field
  // matches the tagged item; match asks the driver for its exact match. With release set, `after`
  // is released.
  TMsgAudit* FindNextByValue(TMsgAudit* after, const uint8_t* item, bool match, bool release);
};

}  // namespace quillon
