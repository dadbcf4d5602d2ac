#pragma once
// Date-times of messages: the "Date" field's syntax, the named time zones and the day-count form
// (days since 30 December 1899, the time of day as the fraction) in which messages keep them.

#include <cstdint>
#include <string>

#include "mailtools/message/rfc_token.h"

namespace quillon {

// The calendar fields as a day count; false when they name no real date and time (31 February,
// hour 24, year 0).
bool RfcEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                       double& value);
// "YYYY-MM-DD hh:mm:ss" of a day count, rounded to the second.
std::string RfcDateTimeText(double value);

// Minutes east of UTC of this machine's local time when the program started (taken once).
int StartupUtcOffsetMinutes();
// The current local date-time.
double RfcLocalNow();

// 1 to 12 for an English month name in three-letter or full form (any case), 0 otherwise.
int RfcMonthNumber(uint32_t key);
// The offset from UTC in minutes of a zone word: a signed hhmm number or a zone name.
int RfcZoneMinutes(const TRFCToken& word);

// Reads a date from index on and sets index after it. The result is in local time: the UTC
// instant plus local_offset_minutes. A date or time that cannot exist gives RfcLocalNow().
double RfcParseDate(const TRFCTokenList& tokens, int& index,
                    int local_offset_minutes = StartupUtcOffsetMinutes());

}  // namespace quillon
