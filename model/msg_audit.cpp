/*
 * Builds the encoded tagged items that audit searches compare against, and steps through audit
 * entries whose field matches such an item, with one driver lookup per call.
 */
#include "model/msg_audit.h"

#include "foundation/counted_value.h"
#include "foundation/tld_stream.h"

namespace quillon {

std::vector<uint8_t> AuditNumberItem(int64_t message_number) {
  TltldStream stream(4, 4);
  stream.WriteInt64Item(TMsgAudit::kMessageNumber, message_number);
  // The item is the stream's written bytes, copied out before the stream goes out of scope.
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

std::vector<uint8_t> AuditSenderItem(std::string_view address) {
  return StrToItem(TMsgAudit::kSender, address);
}

std::vector<uint8_t> AuditRecipientItem(std::string_view address) {
  return StrToItem(TMsgAudit::kRecipient, address);
}

TMsgAudit* TMsgAudits::FindNextByValue(TMsgAudit* after, const uint8_t* item, bool match,
                                       bool release) {
  // The holder releases `after` only when the function returns, so its handle is still usable for
  // the lookup below.
  TRefHolder<TMsgAudit> released(release ? after : nullptr);
  TReadOperation operation(*this);
  const QHandle record =
      Driver()->NextRecordByValue(Handle(), after ? after->Handle() : 0, match ? -1 : 0, item);
  return record == 0 ? nullptr : static_cast<TMsgAudit*>(CreateRecord(record));
}

}  // namespace quillon
