#pragma once
// Header fields: splitting an unfolded field into name and value, and what each recognised field
// sets in a message or a part.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

class TRFCMessage;
class TRFCMessagePart;

struct TRFCHeaderField {
  std::string name;
  std::string value;  // after the colon: leading blanks removed, tabs as blanks, no CR or LF
  uint32_t key = 0;   // RfcKey(name)
};

// False when the text is no header field: its first token is not followed (comments aside) by
// the special ":".
bool RfcSplitHeaderField(std::string_view text, TRFCHeaderField& field);

// The fields of a MIME part's own header: the Content-* fields set its properties, every other
// field goes to its header list.
void RfcApplyPartField(TRFCMessagePart& part, const TRFCHeaderField& field);

// The fields of a message's top-level header: message properties, address lists and the date;
// the Content-* fields go to the root part as in RfcApplyPartField, others to its header list.
void RfcApplyMessageField(TRFCMessage& message, const TRFCHeaderField& field);

// The priority 1 to 5 of an "X-Priority" (or similar) value.
int RfcPriority(std::string_view value);

}  // namespace quillon
