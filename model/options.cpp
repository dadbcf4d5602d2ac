/*
 * Stores option values as text in per-section key sets held by the driver, and converts integers,
 * floats, dates and times to and from that text. Value lookups and writes open a read or write
 * operation, then use a scoped TSectionKeys to find the section record and open its key set. With
 * create set, TSectionKeys also makes the section. Both handles are freed when the scope ends.
 * Typed reads go through ReadString with an empty default, so an absent key and text that does not
 * parse both fall back to the caller's default.
 */
#include "model/options.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "foundation/ascii_text.h"
#include "foundation/counted_value.h"
#include "platform/clock.h"

namespace quillon {

namespace {

constexpr double kSecondsPerDay = 86400.0;

// The section record and the key set of one section, freed at the end of the scope.
class TSectionKeys {
 public:
  // Looks the section up by its name key; with create set, an absent section is inserted holding
  // only its name. A failed insert that still returned a handle has that handle freed, so section_
  // ends as 0, no key set is opened and callers see Keys() == 0.
  TSectionKeys(TDrvHolder& driver, QHandle sections, std::string_view section, bool create)
      : driver_(driver) {
    const std::vector<uint8_t> name = NameKey(section);
    section_ = driver.GetRecordHandle(sections, name.data());
    if (section_ == 0 && create) {
      const std::vector<uint8_t> block =
          TBlockBuilder().Str(TOptionSection::kName, section).Build();
      if (driver.InsertRecord(sections, block.data(), &section_) != 0 && section_ != 0) {
        driver.FreeHandle(std::exchange(section_, 0));
      }
    }
    if (section_ == 0) return;
    const TParentEntry entry{driver.FieldReader(), section_};
    const TParentChain chain{1, &entry};
    // The key set is opened as a child of the section record through a one-entry parent chain,
    // with the section's name key passed along.
    keys_ = driver.GetDataSetHandle(kOptionKeys, name.data(), &chain);
  }
  // Frees the key set before the section it belongs to; either handle may be 0 when lookup or
  // creation failed.
  ~TSectionKeys() {
    if (keys_ != 0) driver_.FreeHandle(keys_);
    if (section_ != 0) driver_.FreeHandle(section_);
  }
  // A copy would free the same handles twice.
  TSectionKeys(const TSectionKeys&) = delete;
  TSectionKeys& operator=(const TSectionKeys&) = delete;

  QHandle Keys() const { return keys_; }

 private:
  TDrvHolder& driver_;
  QHandle section_ = 0;
  QHandle keys_ = 0;
};

struct TDateParts {
  int year, month, day;
};

// Accepts only a whole run of decimal digits. from_chars takes no blanks or '+', and the value >=
// 0 test rejects a leading '-' that it does take. Empty text gives false.
bool ParseFixedNumber(std::string_view text, int& value) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

// Needs two '-' separators and treats all after the second as the day, so "2024-1-2-3" fails on
// "2-3". Single-digit parts such as "2024-1-2" are accepted.
std::optional<TDateParts> ParseDateParts(std::string_view text) {
  const size_t first = text.find('-');
  const size_t second = first == std::string_view::npos ? first : text.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  TDateParts parts{};
  if (!ParseFixedNumber(text.substr(0, first), parts.year) ||
      !ParseFixedNumber(text.substr(first + 1, second - first - 1), parts.month) ||
      !ParseFixedNumber(text.substr(second + 1), parts.day)) {
    return std::nullopt;
  }
  // Day numbers carry over out-of-range months and days; a stored date that needs that is no date.
  const platform::DateTime check =
      platform::DateOfDayNumber(platform::DayNumber(parts.year, parts.month, parts.day));
  // Years are limited to 1 through 9999, the range the four-digit "yyyy" form can write.
  if (parts.year < 1 || parts.year > 9999 || check.year != parts.year ||
      check.month != parts.month || check.day != parts.day) {
    return std::nullopt;
  }
  return parts;
}

std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

std::optional<int32_t> ParseOptionInteger(std::string_view text) {
  // A "0x" or "0X" prefix with at least one digit after it is rewritten to the "$" form and parsed
  // again. "0x" alone falls through to the decimal parse and fails at the x. The prefix must come
  // first, so "-0x10" fails, while "-$10" gives -16.
  if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    if (text.empty()) return std::nullopt;
    return ParseOptionInteger("$" + std::string(text));
  }
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const bool hex = !text.empty() && text.front() == '$';
  if (hex) text.remove_prefix(1);
  // The length limit keeps the parsed value inside uint64_t; eight hex digits are at most
  // 0xFFFFFFFF.
  if (text.empty() || text.size() > (hex ? 8u : 10u)) return std::nullopt;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, hex ? 16 : 10);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (hex) {
    // Eight hexadecimal digits are the 32 bits of the value.
    const auto bits = static_cast<int32_t>(static_cast<uint32_t>(value));
    // Hex text is a bit pattern with no range test: "$FFFFFFFF" gives -1, and "-$1" also gives -1
    // because the negation wraps in 32 bits.
    return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(bits)) : bits;
  }
  // The negative limit is one larger, so "-2147483648" gives INT32_MIN while "2147483648" gives
  // nothing. The negation is done in 64 bits so it cannot overflow.
  if (value > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(value))
                  : static_cast<int32_t>(value);
}

std::optional<double> ParseOptionFloat(std::string_view text) {
  text = Trim(text);
  // from_chars accepts no leading '+', so one is dropped here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also parses "inf" and "nan", which the finiteness test refuses; text out of the
  // double range comes back as an error.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string FormatOptionFloat(double value) {
  // to_chars ignores the locale: the stored form has "." whatever the process's numeric
  // conventions are.
  char text[40];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
  // If the buffer were too small the result is empty rather than partial.
  std::string result(text, error == std::errc() ? end : text);
  const size_t e = result.find('e');
  if (e != std::string::npos) result[e] = 'E';
  if (e == std::string::npos) return result;
  // "1E-05" becomes "1E-5", "1E+20" becomes "1E20".
  std::string mantissa = result.substr(0, e);
  std::string exponent = result.substr(e + 1);
  std::string sign;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    if (exponent[0] == '-') sign = "-";
    exponent.erase(0, 1);
  }
  while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
  return mantissa + "E" + sign + exponent;
}

std::optional<double> ParseOptionDate(std::string_view text) {
  const std::optional<TDateParts> parts = ParseDateParts(Trim(text));
  if (!parts) return std::nullopt;
  return static_cast<double>(platform::DayNumber(parts->year, parts->month, parts->day));
}

std::optional<double> ParseOptionTime(std::string_view text) {
  text = Trim(text);
  int fields[3] = {0, 0, 0};
  int count = 0;
  // Reads two or three colon-separated fields. A lone field, an empty field such as in "12::30",
  // or a third colon gives nothing.
  while (count < 3) {
    const size_t colon = text.find(':');
    if (!ParseFixedNumber(text.substr(0, colon), fields[count])) return std::nullopt;
    ++count;
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
    if (count == 3) return std::nullopt;
  }
  if (count < 2 || fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return std::nullopt;
  // "12:30" gives 45000 / 86400 = 0.520833; fractions of a second are never read.
  return (fields[0] * 3600 + fields[1] * 60 + fields[2]) / kSecondsPerDay;
}

std::optional<double> ParseOptionDateTime(std::string_view text) {
  text = Trim(text);
  const size_t blank = text.find(' ');
  std::optional<double> date = ParseOptionDate(text.substr(0, blank));
  if (!date) return std::nullopt;
  if (blank == std::string_view::npos) return date;
  std::optional<double> time = ParseOptionTime(text.substr(blank + 1));
  if (!time) return std::nullopt;
  // Before day 0 the day number is negative, so the time is subtracted to move further from zero.
  // FormatOptionTime reads the fraction's magnitude, so -1.25 writes as day -1 at 06:00:00 and
  // reads back as -1.25.
  return *date < 0 ? *date - *time : *date + *time;
}

std::string FormatOptionDate(double value) {
  const platform::DateTime date =
      platform::DateOfDayNumber(static_cast<int32_t>(std::trunc(value)));
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::string FormatOptionTime(double value) {
  double fraction = std::fabs(value - std::trunc(value));
  // Rounds to the nearest second: 0.999999 gives 86399.9, which rounds to 86400 and is held at
  // 23:59:59. The time does not wrap to 00:00:00, since the date part does not advance.
  int seconds = static_cast<int>(std::lround(fraction * kSecondsPerDay));
  if (seconds >= 86400) seconds = 86399;
  return TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" +
         TwoDigits(seconds % 60);
}

std::string FormatOptionDateTime(double value) {
  return FormatOptionDate(value) + " " + FormatOptionTime(value);
}

std::vector<std::string> TOptions::ReadSections() {
  std::vector<std::string> sections;
  // ForEachHandle hands over each record handle, which this callback frees after reading the name;
  // returning true continues the walk.
  ForEachHandle([&](QHandle record) {
    sections.push_back(CountedToStr(Driver()->GetField(record, TOptionSection::kName)));
    Driver()->FreeHandle(record);
    return true;
  });
  return sections;
}

std::vector<std::string> TOptions::ReadSectionValues(std::string_view section) {
  TReadOperation operation(*this);
  std::vector<std::string> lines;
  TSectionKeys keys(*Driver(), Handle(), section, false);
  // Opened without create, so reading an absent section never makes one.
  if (keys.Keys() == 0) return lines;
  Driver()->EnumRecords(keys.Keys(), [&](QHandle record) {
    // Fields 1 and 2 of a key record are its name and value.
    lines.push_back(CountedToStr(Driver()->GetField(record, 1)) + "=" +
                    CountedToStr(Driver()->GetField(record, 2)));
    Driver()->FreeHandle(record);
    return true;
  });
  return lines;
}

bool TOptions::EraseSection(std::string_view section) {
  return Delete(section);
}

std::optional<std::string> TOptions::FindValue(std::string_view section, std::string_view key) {
  TReadOperation operation(*this);
  TSectionKeys keys(*Driver(), Handle(), section, false);
  if (keys.Keys() == 0) return std::nullopt;
  const std::vector<uint8_t> name = NameKey(key);
  const QHandle record = Driver()->GetRecordHandle(keys.Keys(), name.data());
  if (record == 0) return std::nullopt;
  const uint8_t* value = Driver()->GetField(record, 2);
  std::optional<std::string> text;
  // A key record without a value field gives nothing, just as an absent key does, so the caller's
  // default applies.
  if (value != nullptr) text = CountedToStr(value);
  Driver()->FreeHandle(record);
  return text;
}

std::string TOptions::ReadString(std::string_view section, std::string_view key,
                                 std::string_view default_value) {
  return FindValue(section, key).value_or(std::string(default_value));
}

bool TOptions::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  TWriteOperation operation(*this);
  // Creates the section if needed, then inserts a record of key and value. A handle returned by
  // the insert is freed whether or not it succeeded, and only result 0 counts as success.
  TSectionKeys keys(*Driver(), Handle(), section, true);
  if (keys.Keys() == 0) return false;
  const std::vector<uint8_t> block = TBlockBuilder().Str(1, key).Str(2, value).Build();
  QHandle record = 0;
  const int32_t result = Driver()->InsertRecord(keys.Keys(), block.data(), &record);
  if (record != 0) Driver()->FreeHandle(record);
  return result == 0;
}

int32_t TOptions::ReadInteger(std::string_view section, std::string_view key,
                              int32_t default_value) {
  // The empty default makes an absent key parse as empty text, which gives nothing and so the
  // caller's default.
  return ParseOptionInteger(ReadString(section, key, "")).value_or(default_value);
}

bool TOptions::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  // std::to_string writes plain decimal, which ParseOptionInteger reads back for every int32_t,
  // INT32_MIN included.
  return WriteString(section, key, std::to_string(value));
}

bool TOptions::ReadBool(std::string_view section, std::string_view key, bool default_value) {
  // Any nonzero integer reads as true; text that is no integer, such as "true", gives the default.
  return ReadInteger(section, key, default_value ? 1 : 0) != 0;
}

bool TOptions::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

double TOptions::ReadFloat(std::string_view section, std::string_view key, double default_value) {
  return ParseOptionFloat(ReadString(section, key, "")).value_or(default_value);
}

bool TOptions::WriteFloat(std::string_view section, std::string_view key, double value) {
  return WriteString(section, key, FormatOptionFloat(value));
}

double TOptions::ReadDate(std::string_view section, std::string_view key, double default_value) {
  return ParseOptionDate(ReadString(section, key, "")).value_or(default_value);
}

bool TOptions::WriteDate(std::string_view section, std::string_view key, double value) {
  // Only the whole day is written, so the time of day is lost.
  return WriteString(section, key, FormatOptionDate(value));
}

double TOptions::ReadTime(std::string_view section, std::string_view key, double default_value) {
  // The result is a fraction of a day, from 0 up to 86399 / 86400.
  return ParseOptionTime(ReadString(section, key, "")).value_or(default_value);
}

bool TOptions::WriteTime(std::string_view section, std::string_view key, double value) {
  return WriteString(section, key, FormatOptionTime(value));
}

double TOptions::ReadDateTime(std::string_view section, std::string_view key,
                              double default_value) {
  return ParseOptionDateTime(ReadString(section, key, "")).value_or(default_value);
}

bool TOptions::WriteDateTime(std::string_view section, std::string_view key, double value) {
  return WriteString(section, key, FormatOptionDateTime(value));
}

}  // namespace quillon
