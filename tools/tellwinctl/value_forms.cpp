/*
 * Turns record values into the console's text forms and reads them back. Each reader trims its
 * input and, on failure, calls Invalid, which throws TUsageError naming the field, the text and
 * the expected form. The list readers split with SplitList and hand each part to ParseInt,
 * ParseLetters or ParseChoice, so one bad part fails the whole list. Times use
 * platform::DaysFromCivil and CivilFromDays for the calendar. Driver names come from an optional
 * TDrvList, with GUID text as the fallback.
 */
#include "tools/tellwinctl/value_forms.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

#include "drivers/driver_guid.h"
#include "drivers/drv_list.h"
#include "foundation/ascii_text.h"
#include "platform/clock.h"
#include "tools/tellwinctl/errors.h"
#include "tools/tellwinctl/text_forms.h"

namespace quillon::tellwinctl {

namespace {

// Marked [[noreturn]], so readers such as ParseBool and ParseChoice can end on this call without a
// return statement.
[[noreturn]] void Invalid(std::string_view field, std::string_view text,
                          std::string_view expected) {
  throw TUsageError("invalid value '" + std::string(text) + "' for " + std::string(field) + ": " +
                    std::string(expected));
}

// Splits at any of the separators, leaving out empty parts.
std::vector<std::string_view> SplitList(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The loop also runs at i == size so that the last part, which has no separator after it, is
  // taken too. For example, "1,,2" yields "1" and "2", and the empty middle part is dropped. The
  // parts are views into text, so text must outlive them.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
      const std::string_view part = Trim(text.substr(start, i - start));
      if (!part.empty()) parts.push_back(part);
      start = i + 1;
    }
  }
  return parts;
}

// Succeeds only when the whole text is one number that fits T. from_chars skips no blanks and
// takes no "+". It accepts "-" only for signed T, so "-1" fails for uint32_t, and an out-of-range
// value reports an error.
template <typename T>
bool ParseWhole(std::string_view text, T& value, int base = 10) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// The text reduced for comparing names: lower case, without blanks, "-" and "_".
std::string NameForm(std::string_view text) {
  std::string out;
  // For example, "Daily_Traffic" and "daily-traffic" both reduce to "dailytraffic".
  for (char c : LowerAscii(text)) {
    if (c != ' ' && c != '-' && c != '_') out += c;
  }
  return out;
}

}  // namespace

int32_t ParseInt(std::string_view text, std::string_view field) {
  std::string_view digits = Trim(text);
  bool negative = false;
  // The sign is taken off first so that from_chars, reading into uint64_t, sees only digits.
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  int base = 10;
  // Requiring more than two characters keeps a lone "0x" in base 10, where it then fails on the
  // "x".
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  uint64_t value = 0;
  // A positive magnitude may reach 0xFFFFFFFF, but a negative one only 0x80000000. So
  // "-2147483648" is accepted and "-2147483649" is refused.
  if (!ParseWhole(digits, value, base) || value > 0xFFFFFFFFull ||
      (negative && value > 0x80000000ull)) {
    Invalid(field, text, "a whole number is expected");
  }
  const uint32_t bits = static_cast<uint32_t>(value);
  // Negating in unsigned arithmetic avoids signed overflow. For example, 0x80000000 negates to
  // itself and becomes INT32_MIN, and 4294967295 keeps its bits and becomes -1.
  return static_cast<int32_t>(negative ? 0u - bits : bits);
}

bool ParseBool(std::string_view text, std::string_view field) {
  const std::string value = LowerAscii(Trim(text));
  if (value == "yes" || value == "true" || value == "on" || value == "1") return true;
  if (value == "no" || value == "false" || value == "off" || value == "0") return false;
  Invalid(field, text, "yes or no is expected");
}

std::optional<std::string> FormatTime(int64_t seconds) {
  if (seconds == 0) return std::nullopt;
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Division truncates toward zero, so a negative remainder is moved into 0..86399 by borrowing a
  // day. For example, -1 becomes day -1 at 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int64_t year = 0;
  int month = 0;
  int day = 0;
  platform::CivilFromDays(days, year, month, day);
  char text[40];
  // For example, 86400 gives day 1 with a remainder of 0, which prints as "1970-01-02T00:00:00Z".
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(year),
                month, day, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60));
  return std::string(text);
}

int32_t ParseTime(std::string_view text, std::string_view field) {
  const std::string_view value = Trim(text);
  if (value.empty() || value == "-" || EqualsNoCase(value, "never")) return 0;
  // The search starts after the first character, so a leading sign alone does not make the text a
  // date, and such a text goes to ParseInt.
  if (value.find('-', 1) == std::string_view::npos) return ParseInt(value, field);

  constexpr char kExpected[] = "a date yyyy-mm-dd [hh:mm[:ss]] (UTC) is expected";
  size_t pos = 0;
  // A number of 1 to max_digits digits at pos.
  auto number = [&](size_t max_digits, int& out) {
    size_t digits = 0;
    out = 0;
    while (pos < value.size() && digits < max_digits && value[pos] >= '0' && value[pos] <= '9') {
      out = out * 10 + (value[pos++] - '0');
      ++digits;
    }
    if (digits == 0) Invalid(field, text, kExpected);
  };
  auto expect = [&](char c) {
    if (pos >= value.size() || value[pos] != c) Invalid(field, text, kExpected);
    ++pos;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  number(4, year);
  expect('-');
  number(2, month);
  expect('-');
  number(2, day);
  // A blank or a "T" (in either case) introduces the time of day.
  if (pos < value.size() && (value[pos] == ' ' || value[pos] == 'T' || value[pos] == 't')) {
    ++pos;
    number(2, hour);
    expect(':');
    number(2, minute);
    if (pos < value.size() && value[pos] == ':') {
      ++pos;
      number(2, second);
    }
    if (pos < value.size() && (value[pos] == 'Z' || value[pos] == 'z')) ++pos;
  }
  // Any text left over fails, for example the "x" in "2000-01-01x".
  if (pos != value.size()) Invalid(field, text, kExpected);
  // The day check here only rejects days above 31. The true length of the month is checked after
  // the conversion.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
    Invalid(field, text, kExpected);
  const int64_t days = platform::DaysFromCivil(year, month, day);
  int64_t back_year = 0;
  int back_month = 0, back_day = 0;
  // Converting the day count back exposes days past the end of the month. For example, 2001-02-29
  // comes back as March 1, so the month differs.
  platform::CivilFromDays(days, back_year, back_month, back_day);
  if (back_month != month || back_day != day) Invalid(field, text, kExpected);
  const int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  // Seconds of 0 or less are refused, which covers midnight of 1970-01-01 (the value meaning
  // never) and every earlier date. Anything above UINT32_MAX, such as 2200, is refused too.
  if (seconds <= 0 || seconds > UINT32_MAX) Invalid(field, text, "the date is out of range");
  // Going through uint32_t keeps the bit pattern, so dates after 2038 come back as negative
  // int32_t values.
  return static_cast<int32_t>(static_cast<uint32_t>(seconds));
}

std::string FormatTimeOfDay(int32_t seconds) {
  char text[32];
  // There is no range check here, so seconds are expected to lie between 0 and 86399.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

int32_t ParseTimeOfDay(std::string_view text, std::string_view field) {
  constexpr char kExpected[] = "a time of day hh:mm[:ss] is expected";
  const std::string_view value = Trim(text);
  if (value.find(':') == std::string_view::npos) {
    const int32_t seconds = ParseInt(value, field);
    if (seconds < 0 || seconds >= 86400) Invalid(field, text, kExpected);
    return seconds;
  }
  const std::vector<std::string_view> parts = SplitList(value, ":");
  int numbers[3] = {0, 0, 0};
  // SplitList drops empty parts, so without the check on the last character "1:2:" would pass as
  // two parts.
  if (parts.size() < 2 || parts.size() > 3 || value.back() == ':') Invalid(field, text, kExpected);
  for (size_t i = 0; i < parts.size(); ++i) {
    // Each part may have at most two characters, which refuses forms such as "123:00".
    if (parts[i].size() > 2 || !ParseWhole(parts[i], numbers[i])) Invalid(field, text, kExpected);
  }
  if (numbers[0] > 23 || numbers[1] > 59 || numbers[2] > 59) Invalid(field, text, kExpected);
  return numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
}

std::string FormatWeight(int index) {
  // Only the low 3 bits are used. Indexes 0 to 3 give +1 to +4, and 4 to 7 give -(index - 3); for
  // example, 5 gives -2.
  const int weight = (index & 7) < 4 ? (index & 7) + 1 : -((index & 7) - 3);
  std::string text = weight > 0 ? "+" : "";
  return text.append(std::to_string(weight));
}

int ParseWeight(std::string_view text, std::string_view field) {
  std::string_view value = Trim(text);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  int weight = 0;
  if (!ParseWhole(value, weight) || weight == 0 || weight < -4 || weight > 4)
    Invalid(field, text, "a weight from -4 to +4 other than 0 is expected");
  // This is the inverse of FormatWeight: +3 gives 2, and -2 gives 3 - (-2) = 5.
  return weight > 0 ? weight - 1 : 3 - weight;
}

std::string FormatLetters(uint32_t bits, std::string_view letters) {
  std::string out;
  // Position i shows bit i, and bits at or beyond the number of letters are not shown.
  for (size_t i = 0; i < letters.size(); ++i) out += (bits >> i & 1u) != 0 ? letters[i] : '-';
  return out;
}

uint32_t ParseLetters(std::string_view text, std::string_view letters, std::string_view field) {
  const std::string_view value = Trim(text);
  // Only the length is checked against letters; the characters themselves are not compared with
  // them.
  if (value.size() != letters.size()) {
    Invalid(field, text,
            "a string of " + std::to_string(letters.size()) + " positions like '" +
                std::string(letters) + "' is expected, '-' where a right is not given");
  }
  uint32_t bits = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '-') bits |= 1u << i;
  }
  return bits;
}

std::string FormatNumberList(const std::vector<int32_t>& numbers) {
  std::string out;
  for (int32_t number : numbers) {
    if (!out.empty()) out += ',';
    out += std::to_string(number);
  }
  return out;
}

std::vector<int32_t> ParseNumberList(std::string_view text, std::string_view field) {
  std::vector<int32_t> numbers;
  // Blanks and commas both separate the numbers, so empty text gives an empty list.
  for (std::string_view part : SplitList(text, ", ")) numbers.push_back(ParseInt(part, field));
  return numbers;
}

std::string FormatGroupAccess(const std::vector<TGroupAccess>& list, std::string_view letters) {
  std::string out;
  for (const TGroupAccess& entry : list) {
    if (!out.empty()) out += ',';
    // The access word is cast to uint32_t so that its bits are shown exactly as stored.
    out += std::to_string(entry.group) + ":" +
           FormatLetters(static_cast<uint32_t>(entry.access), letters);
  }
  return out;
}

std::vector<TGroupAccess> ParseGroupAccess(std::string_view text, std::string_view letters,
                                           std::string_view field) {
  std::vector<TGroupAccess> list;
  for (std::string_view part : SplitList(text, ", ")) {
    // The text splits at the first colon. The group goes through ParseInt, so a hex group number
    // is accepted too.
    const size_t colon = part.find(':');
    if (colon == std::string_view::npos)
      Invalid(field, part, "group:rights is expected, e.g. 3:" + std::string(letters));
    TGroupAccess entry;
    entry.group = ParseInt(part.substr(0, colon), field);
    entry.access = static_cast<int32_t>(ParseLetters(part.substr(colon + 1), letters, field));
    list.push_back(entry);
  }
  return list;
}

const std::vector<std::string>& QuotaLimitNames() {
  // FormatQuota and ParseQuota cast a position in this list to TQuota::Limit, so the list must
  // keep the order of that enum.
  static const std::vector<std::string> names = {
      "account-size",  "message-count",  "in-message-size", "out-message-size",
      "daily-traffic", "daily-messages", "recipients"};
  return names;
}

std::string FormatQuota(const TQuota& quota) {
  std::string out;
  const std::vector<std::string>& names = QuotaLimitNames();
  for (size_t i = 0; i < names.size(); ++i) {
    const auto limit = static_cast<TQuota::Limit>(i);
    // A disabled limit is left out even when it holds a value.
    if (!quota.Enabled(limit)) continue;
    if (!out.empty()) out += ',';
    out += names[i] + "=" + std::to_string(quota.Value(limit));
  }
  return out;
}

TQuota ParseQuota(std::string_view text, std::string_view field) {
  TQuota quota;
  // Empty text also gives the default quota, since SplitList then yields no parts.
  if (EqualsNoCase(Trim(text), "none")) return quota;
  const std::vector<std::string>& names = QuotaLimitNames();
  for (std::string_view part : SplitList(text, ", ")) {
    const size_t equals = part.find('=');
    if (equals == std::string_view::npos) Invalid(field, part, "limit=value is expected");
    const int index = ParseChoice(part.substr(0, equals), names, field);
    const std::string_view number = Trim(part.substr(equals + 1));
    uint32_t value = 0;
    // Reading into uint32_t refuses "-1" and any value above 4294967295.
    if (!ParseWhole(number, value))
      Invalid(field, part, "a whole number 0 to 4294967295 is expected");
    // When a name is given twice, the later value wins.
    quota.SetEnabled(static_cast<TQuota::Limit>(index), true);
    quota.SetValue(static_cast<TQuota::Limit>(index), value);
  }
  return quota;
}

int ParseChoice(std::string_view text, const std::vector<std::string>& names,
                std::string_view field) {
  const std::string wanted = NameForm(Trim(text));
  for (size_t i = 0; i < names.size(); ++i) {
    // An empty text never matches, even when a name reduces to nothing.
    if (!wanted.empty() && NameForm(names[i]) == wanted) return static_cast<int>(i);
  }
  std::string choices;
  for (const std::string& name : names) {
    if (!choices.empty()) choices += ", ";
    choices += name;
  }
  Invalid(field, text, "one of " + choices + " is expected");
}

TGuid ParseDriver(std::string_view text, const TDrvList* drivers, std::string_view field) {
  const std::string_view value = Trim(text);
  if (drivers != nullptr) {
    // Names are tried before GUID text, so a driver whose name is 32 hex digits is matched by its
    // name.
    for (int i = 0; i < drivers->Count(); ++i) {
      if (EqualsNoCase(drivers->Item(i)->DriverName(), value))
        return drivers->Item(i)->DriverGuid();
    }
  }
  // Only a text of exactly 32 characters is tried as a GUID.
  if (value.size() == 32) {
    if (const std::optional<TGuid> guid = ParseDriverGuid(value)) return *guid;
  }
  Invalid(field, text,
          "the name of a loaded driver or a GUID of 32 hexadecimal digits is expected");
}

std::string FormatDriver(const TGuid& guid, const TDrvList* drivers) {
  if (drivers != nullptr) {
    if (const TDrvHolder* holder = drivers->Find(guid)) return holder->DriverName();
  }
  return FormatDriverGuid(guid);
}

std::string FormatMessageNumber(int64_t number) {
  char text[20];
  // Going through uint64_t prints negative numbers as their two's-complement bits, so -1 shows as
  // sixteen F's. The 20-byte buffer holds the 16 digits and the terminating zero.
  std::snprintf(text, sizeof text, "%016llX",
                static_cast<unsigned long long>(static_cast<uint64_t>(number)));
  return text;
}

std::optional<int64_t> ParseMessageNumber(std::string_view text) {
  uint64_t value = 0;
  // from_chars accepts hex digits in either case. A value above INT64_MAX comes back as a negative
  // number with the same bits.
  if (text.size() != 16 || !ParseWhole(text, value, 16)) return std::nullopt;
  return static_cast<int64_t>(value);
}

}  // namespace quillon::tellwinctl
