#pragma once
// The server's option sections (data-set type 15; tag 1 the section name) and, per section, its
// keys (type 16; tag 1 the key name, tag 2 the value). All values are text; the typed reads and
// writes convert. Every operation opens and closes its own read or write level.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/custom_record.h"
#include "model/record_set.h"

namespace quillon {

class TOptionSection : public TCustomRecord {
 public:
  using TCustomRecord::TCustomRecord;
  enum Tag : uint32_t { kName = 1 };
  std::string Name() { return GetStr(kName); }
};

// An option value read as an integer: decimal, or hexadecimal after "0x", "0X" (when at least one
// digit follows) or "$", with an optional sign; nothing when the text is no 32-bit integer.
std::optional<int32_t> ParseOptionInteger(std::string_view text);
// A decimal number with "." as the separator; nothing when the text is none.
std::optional<double> ParseOptionFloat(std::string_view text);
// Fifteen significant digits, "." as the separator, "E" before an exponent ("1E-5").
std::string FormatOptionFloat(double value);

// Dates and times are day numbers with a fraction for the time of day (day 0 is 30 December
// 1899), written "yyyy-mm-dd", "hh:nn:ss" and "yyyy-mm-dd hh:nn:ss".
std::optional<double> ParseOptionDate(std::string_view text);
std::optional<double> ParseOptionTime(std::string_view text);
std::optional<double> ParseOptionDateTime(std::string_view text);
std::string FormatOptionDate(double value);
std::string FormatOptionTime(double value);
std::string FormatOptionDateTime(double value);

class TOptions : public TRecordSet<TOptionSection> {
 public:
  TOptions(TDrvList* drivers, TDrvHolder* driver, QHandle handle, TCustomRecord* parent = nullptr)
      : TRecordSet(drivers, driver, handle, kOptionSections, parent) {}

  // Every section name, in the driver's order.
  std::vector<std::string> ReadSections();
  // One "key=value" line per key of the section, in order; none for an absent section.
  std::vector<std::string> ReadSectionValues(std::string_view section);
  bool EraseSection(std::string_view section);

  // The value, or the default when the section, the key or its value is absent.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value);
  // Creates the section when it is absent; the key is created or replaced. False when the
  // driver refuses.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);

  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t default_value);
  bool WriteInteger(std::string_view section, std::string_view key, int32_t value);
  bool ReadBool(std::string_view section, std::string_view key, bool default_value);
  // "1" or "0".
  bool WriteBool(std::string_view section, std::string_view key, bool value);
  // An absent or empty value, or one that does not convert, gives the default.
  double ReadFloat(std::string_view section, std::string_view key, double default_value);
  bool WriteFloat(std::string_view section, std::string_view key, double value);
  double ReadDate(std::string_view section, std::string_view key, double default_value);
  bool WriteDate(std::string_view section, std::string_view key, double value);
  double ReadTime(std::string_view section, std::string_view key, double default_value);
  bool WriteTime(std::string_view section, std::string_view key, double value);
  double ReadDateTime(std::string_view section, std::string_view key, double default_value);
  bool WriteDateTime(std::string_view section, std::string_view key, double value);

 private:
  std::optional<std::string> FindValue(std::string_view section, std::string_view key);
};

}  // namespace quillon
