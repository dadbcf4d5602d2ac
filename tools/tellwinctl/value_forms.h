#pragma once
// The text forms in which the console shows record values and reads them back from the command
// line. Readers raise TUsageError naming the field when a text does not fit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/guid.h"
#include "model/field_codecs.h"

namespace quillon {
class TDrvList;
}

namespace quillon::tellwinctl {

// Decimal, or hexadecimal after "0x", with an optional sign; the whole 32-bit range, an unsigned
// value above INT32_MAX included (flag words).
int32_t ParseInt(std::string_view text, std::string_view field);
// "yes", "no", "true", "false", "on", "off", "1", "0", in any case.
bool ParseBool(std::string_view text, std::string_view field);

// Seconds since 1970-01-01 UTC as "yyyy-mm-ddThh:mm:ssZ"; nothing for 0 (never).
std::optional<std::string> FormatTime(int64_t seconds);
// "yyyy-mm-dd", "yyyy-mm-dd hh:mm[:ss]" or the same with "T" and an optional "Z" (all UTC, after
// 1970 and up to 2106, as the 32-bit field holds it unsigned), a number of seconds, or "", "-",
// "never" for 0.
int32_t ParseTime(std::string_view text, std::string_view field);
// Seconds after midnight as "hh:mm:ss".
std::string FormatTimeOfDay(int32_t seconds);
// "hh:mm" or "hh:mm:ss" (00:00:00 to 23:59:59), or a number of seconds below 86400.
int32_t ParseTimeOfDay(std::string_view text, std::string_view field);

// A 3-bit weight index as its weight "+1" to "+4", "-1" to "-4".
std::string FormatWeight(int index);
// A weight (with or without "+") back to its index.
int ParseWeight(std::string_view text, std::string_view field);

// A bit set as a string of letters, one position per bit from bit 0, "-" where the bit is clear.
std::string FormatLetters(uint32_t bits, std::string_view letters);
// The same string back: any character other than "-" sets the bit of its position; the length
// must be that of the letters.
uint32_t ParseLetters(std::string_view text, std::string_view letters, std::string_view field);

// 32-bit numbers joined by ","; read back from "," or blank separated numbers ("" for none).
std::string FormatNumberList(const std::vector<int32_t>& numbers);
std::vector<int32_t> ParseNumberList(std::string_view text, std::string_view field);

// Group access pairs as "group:letters" joined by ",".
std::string FormatGroupAccess(const std::vector<TGroupAccess>& list, std::string_view letters);
std::vector<TGroupAccess> ParseGroupAccess(std::string_view text, std::string_view letters,
                                           std::string_view field);

// The enabled limits of a quota block as "name=value" joined by ","; "" for none. Reading back
// enables exactly the limits named, "" or "none" enabling none.
std::string FormatQuota(const TQuota& quota);
TQuota ParseQuota(std::string_view text, std::string_view field);
// The names of the quota limits, in their order.
const std::vector<std::string>& QuotaLimitNames();

// The index of a name of the list, compared without regard to case, blanks, "-" and "_". Raises
// TUsageError with the names when there is no such name.
int ParseChoice(std::string_view text, const std::vector<std::string>& names,
                std::string_view field);

// A driver by its name in the list, else by its GUID text; raises TUsageError for neither.
TGuid ParseDriver(std::string_view text, const TDrvList* drivers, std::string_view field);
// The name of the driver with the GUID, or its GUID text when the list has none.
std::string FormatDriver(const TGuid& guid, const TDrvList* drivers);

// A 64-bit message number as 16 upper-case hexadecimal digits, and back (exactly 16 digits).
std::string FormatMessageNumber(int64_t number);
std::optional<int64_t> ParseMessageNumber(std::string_view text);

}  // namespace quillon::tellwinctl
