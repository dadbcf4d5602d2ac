/*
 * Binds an option-page control to an option key. Every value entering a link passes through
 * CoerceToKind, so value_, loaded_ and default_ hold the one variant alternative that the kind's
 * typed access expects: std::string, bool, double or int32_t. Load and Store pick the TOptions
 * read or write through WithTypedAccess and std::get that alternative. ValueToControl and
 * ControlToValue go through the optional converter and the adapter class that the kind selects,
 * which the constructor checks.
 */
#include "editing/frames/control_link.h"

#include <cstdlib>
#include <limits>
#include <optional>

#include "editing/containers/name_coding.h"
#include "foundation/ascii_text.h"
#include "foundation/error.h"
#include "model/options.h"
#include "platform/codepage.h"

namespace quillon {
namespace {

// These are the kinds shown in an ITextControl; the constructor and both transfer methods branch
// on this test in the same order.
bool IsEditKind(TLinkKind kind) {
  switch (kind) {
    case TLinkKind::Integer:
    case TLinkKind::Text:
    case TLinkKind::DateTime:
    case TLinkKind::Date:
    case TLinkKind::Time:
    case TLinkKind::Float:
      return true;
    default:
      return false;
  }
}

bool IsFlagKind(TLinkKind kind) {
  return kind == TLinkKind::Check || kind == TLinkKind::Radio;
}

// Float counts here too, so floating numbers are compared in their text form in Changed.
bool IsDayKind(TLinkKind kind) {
  return kind == TLinkKind::DateTime || kind == TLinkKind::Date || kind == TLinkKind::Time ||
         kind == TLinkKind::Float;
}

std::string FormatDay(double value, TLinkKind kind) {
  switch (kind) {
    case TLinkKind::DateTime:
      return FormatOptionDateTime(value);
    case TLinkKind::Date:
      return FormatOptionDate(value);
    case TLinkKind::Time:
      return FormatOptionTime(value);
    default:
      return FormatOptionFloat(value);
  }
}

// Parsing tries the kind's own form first, then looser ones. A DateTime also accepts a date-only
// text, and every kind finally accepts a plain number taken as a day number.
std::optional<double> ParseDay(std::string_view text, TLinkKind kind) {
  switch (kind) {
    case TLinkKind::DateTime:
      if (auto v = ParseOptionDateTime(text)) return v;
      if (auto v = ParseOptionDate(text)) return v;
      return ParseOptionFloat(text);
    case TLinkKind::Date:
      if (auto v = ParseOptionDate(text)) return v;
      return ParseOptionFloat(text);
    case TLinkKind::Time:
      if (auto v = ParseOptionTime(text)) return v;
      return ParseOptionFloat(text);
    default:
      return ParseOptionFloat(text);
  }
}

// Any value as 8-bit text; numbers of a day kind in that kind's text form.
std::string NarrowText(const TLinkValue& value, TLinkKind kind) {
  struct Visitor {
    TLinkKind kind;
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(int32_t v) const { return std::to_string(v); }
    std::string operator()(bool v) const { return v ? "1" : "0"; }
    // With kind Text, used by AsInteger, AsFlag and WholeNumber, a double falls to FormatDay's
    // floating branch.
    std::string operator()(double v) const { return FormatDay(v, kind); }
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(const std::u16string& v) const { return platform::WideToAnsi(v); }
  };
  return std::visit(Visitor{kind}, value);
}

std::u16string WideText(const TLinkValue& value, TLinkKind kind) {
  // Wide text is returned as it is, with no round trip through the 8-bit code page.
  if (const auto* wide = std::get_if<std::u16string>(&value)) return *wide;
  return platform::AnsiToWide(NarrowText(value, kind));
}

int32_t AsInteger(const TLinkValue& value) {
  if (const auto* v = std::get_if<int32_t>(&value)) return *v;
  if (const auto* v = std::get_if<bool>(&value)) return *v ? 1 : 0;
  if (const auto* v = std::get_if<double>(&value)) {
    // Both bounds are exclusive, and the cast truncates toward zero. Example: 3.7 gives 3 and -2.9
    // gives -2. NaN fails both comparisons and gives 0.
    if (*v > std::numeric_limits<int32_t>::min() - 1.0 &&
        *v < std::numeric_limits<int32_t>::max() + 1.0) {
      return static_cast<int32_t>(*v);
    }
    return 0;
  }
  // A monostate becomes empty text; any text that ParseOptionInteger rejects gives 0.
  return ParseOptionInteger(Trim(NarrowText(value, TLinkKind::Text))).value_or(0);
}

bool AsFlag(const TLinkValue& value) {
  if (const auto* v = std::get_if<bool>(&value)) return *v;
  if (const auto* v = std::get_if<int32_t>(&value)) return *v != 0;
  if (const auto* v = std::get_if<double>(&value)) return *v != 0;
  const std::string text = UpperAscii(Trim(NarrowText(value, TLinkKind::Text)));
  // Unlike TextToBool, this accepts "TRUE" and rejects "OK".
  return text == "1" || text == "YES" || text == "ON" || text == "TRUE";
}

double AsDay(const TLinkValue& value, TLinkKind kind) {
  if (const auto* v = std::get_if<double>(&value)) return *v;
  if (const auto* v = std::get_if<int32_t>(&value)) return *v;
  if (const auto* v = std::get_if<bool>(&value)) return *v ? 1 : 0;
  // Text goes through the kind's parse chain, and a failed parse gives day number 0.
  return ParseDay(Trim(NarrowText(value, kind)), kind).value_or(0);
}

// A whole number from a value; nothing for a text that is none or a fractional number.
std::optional<int64_t> WholeNumber(const TLinkValue& value) {
  if (const auto* v = std::get_if<int32_t>(&value)) return *v;
  if (const auto* v = std::get_if<bool>(&value)) return *v ? 1 : 0;
  if (const auto* v = std::get_if<double>(&value)) {
    // The round trip rejects fractions: 2.5 becomes 2, which differs from 2.5, so the result is
    // nothing.
    if (*v != static_cast<double>(static_cast<int64_t>(*v))) return std::nullopt;
    return static_cast<int64_t>(*v);
  }
  // Nothing is returned here, which MsToSeconds stores as 0.
  if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
  if (auto v = ParseOptionInteger(Trim(NarrowText(value, TLinkKind::Text)))) return *v;
  return std::nullopt;
}

// The typed read and write of the option set that a kind uses, with the value type it keeps.
template <typename T, typename Param = T>
struct TTypedAccess {
  using Value = T;
  // For Text, Param is std::string_view while reads still return std::string, so the default is
  // passed as a view.
  T (TOptions::*read)(std::string_view, std::string_view, Param);
  bool (TOptions::*write)(std::string_view, std::string_view, Param);
};

// Hands fn the accessor for the kind and returns fn's result; a kind value outside the enum gives
// false without calling fn.
template <typename Fn>
bool WithTypedAccess(TLinkKind kind, Fn&& fn) {
  switch (kind) {
    case TLinkKind::Text:
      return fn(TTypedAccess<std::string, std::string_view>{&TOptions::ReadString,
                                                            &TOptions::WriteString});
    case TLinkKind::Check:
    case TLinkKind::Radio:
      return fn(TTypedAccess<bool>{&TOptions::ReadBool, &TOptions::WriteBool});
    case TLinkKind::DateTime:
      return fn(TTypedAccess<double>{&TOptions::ReadDateTime, &TOptions::WriteDateTime});
    case TLinkKind::Date:
      return fn(TTypedAccess<double>{&TOptions::ReadDate, &TOptions::WriteDate});
    case TLinkKind::Time:
      return fn(TTypedAccess<double>{&TOptions::ReadTime, &TOptions::WriteTime});
    case TLinkKind::Float:
      return fn(TTypedAccess<double>{&TOptions::ReadFloat, &TOptions::WriteFloat});
    case TLinkKind::Integer:
    case TLinkKind::ComboIndex:
    case TLinkKind::TrackBar:
    case TLinkKind::RadioGroup:
      return fn(TTypedAccess<int32_t>{&TOptions::ReadInteger, &TOptions::WriteInteger});
  }
  return false;
}

}  // namespace

// Example: the text "12" for Integer gives 12, and the double 1.9 for ComboIndex gives 1.
TLinkValue CoerceToKind(const TLinkValue& value, TLinkKind kind) {
  switch (kind) {
    case TLinkKind::Text:
      return NarrowText(value, kind);
    case TLinkKind::Check:
    case TLinkKind::Radio:
      return AsFlag(value);
    case TLinkKind::DateTime:
    case TLinkKind::Date:
    case TLinkKind::Time:
    case TLinkKind::Float:
      return AsDay(value, kind);
    case TLinkKind::Integer:
    case TLinkKind::ComboIndex:
    case TLinkKind::TrackBar:
    case TLinkKind::RadioGroup:
      return AsInteger(value);
  }
  // Reached only for a kind value outside the enum.
  return value;
}

TLinkValue MsToSeconds(const TLinkValue& value, TConvertDirection direction) {
  const std::optional<int64_t> number = WholeNumber(value);
  if (direction == TConvertDirection::ToDisplayed) {
    // The division truncates toward zero: a stored 1500 shows as 1 and -1500 as -1. A stored value
    // that is no whole number shows as 0.
    return static_cast<int32_t>(number.value_or(0) / 1000);
  }
  if (!number) return int32_t{0};
  // Example: a shown 5 is stored as 5000, a shown "2.5" as 0, and a shown 3000000 as 0 because
  // 3000000000 exceeds int32_t.
  const int64_t ms = *number * 1000;
  if (ms < std::numeric_limits<int32_t>::min() || ms > std::numeric_limits<int32_t>::max()) {
    return int32_t{0};
  }
  return static_cast<int32_t>(ms);
}

TLinkValue HostConverter(const TLinkValue& value, TConvertDirection direction) {
  if (direction == TConvertDirection::ToStored) {
    // Storing takes wide text, since a wide edit delivers a u16string; displaying starts from the
    // stored 8-bit text.
    return HostToAscii(WideText(value, TLinkKind::Text));
  }
  return HostToUnicode(NarrowText(value, TLinkKind::Text));
}

TLinkValue AddressConverter(const TLinkValue& value, TConvertDirection direction) {
  if (direction == TConvertDirection::ToStored) {
    return AddressToAscii(WideText(value, TLinkKind::Text));
  }
  return AddressToUnicode(NarrowText(value, TLinkKind::Text));
}

TControlLink::TControlLink(IControlAdapter* control, TLinkValue initial, TLinkConverter converter,
                           TLinkKind kind, TLinkValue default_value, std::string key,
                           std::string section)
    : control_(control),
      converter_(std::move(converter)),
      kind_(kind),
      default_(CoerceToKind(default_value, kind)),
      key_(std::move(key)),
      section_(std::move(section)),
      value_(CoerceToKind(initial, kind)),
      loaded_(value_) {
  // ComboIndex, TrackBar and RadioGroup fall to IIndexControl. Because control_ is set only here,
  // this check lets later dynamic_casts in the transfer methods assume success.
  const bool fits = IsEditKind(kind)   ? dynamic_cast<ITextControl*>(control) != nullptr
                    : IsFlagKind(kind) ? dynamic_cast<ICheckControl*>(control) != nullptr
                                       : dynamic_cast<IIndexControl*>(control) != nullptr;
  if (!fits)
    throw Error("The control of option " + section_ + "." + key_ + " does not fit its kind");
}

void TControlLink::Load(TOptions& o) {
  WithTypedAccess(kind_, [&](auto access) {
    using T = typename decltype(access)::Value;
    // default_ was coerced in the constructor, so std::get<T> finds the alternative matching the
    // read's value type.
    value_ = T((o.*access.read)(section_, key_, std::get<T>(default_)));
    return true;
  });
  // Load sets loaded_ to the value just read, so Changed reports false right after it.
  loaded_ = value_;
}

bool TControlLink::Store(TOptions& o) {
  const bool stored = WithTypedAccess(kind_, [&](auto access) {
    using T = typename decltype(access)::Value;
    return (o.*access.write)(section_, key_, std::get<T>(value_));
  });
  // When the store refuses, loaded_ keeps its old value, so the link still reports a change.
  if (stored) loaded_ = value_;
  return stored;
}

void TControlLink::ValueToControl() {
  // The converter receives the stored form and may return any alternative; the conversions below
  // accept all of them.
  const TLinkValue shown = converter_ ? converter_(value_, TConvertDirection::ToDisplayed) : value_;
  if (IsEditKind(kind_)) {
    auto* edit = dynamic_cast<ITextControl*>(control_);
    // A plain edit holds 8-bit text: what the code page lacks does not reach it.
    edit->SetText(edit->IsWide() ? WideText(shown, kind_)
                                 : platform::AnsiToWide(NarrowText(shown, kind_)));
  } else if (IsFlagKind(kind_)) {
    auto* check = dynamic_cast<ICheckControl*>(control_);
    check->SetChecked(AsFlag(shown));
    // Setting the state runs no click handler by itself, but the page's enabling logic hangs
    // on it.
    check->RunClickHandler();
  } else {
    dynamic_cast<IIndexControl*>(control_)->SetIndex(AsInteger(shown));
  }
}

void TControlLink::ControlToValue() {
  TLinkValue shown;
  if (IsEditKind(kind_)) {
    auto* edit = dynamic_cast<ITextControl*>(control_);
    const std::u16string text = edit->Text();
    if (edit->IsWide()) {
      shown = text;
    } else {
      // Text from a narrow edit is turned back into 8-bit text, so both the converter and the Text
      // kind receive a std::string.
      shown = platform::WideToAnsi(text);
    }
  } else if (IsFlagKind(kind_)) {
    shown = dynamic_cast<ICheckControl*>(control_)->Checked();
  } else {
    shown = dynamic_cast<IIndexControl*>(control_)->Index();
  }
  // Coercion runs after the converter, so value_ keeps the kind's alternative whatever the
  // converter returns.
  value_ = CoerceToKind(converter_ ? converter_(shown, TConvertDirection::ToStored) : shown, kind_);
}

bool TControlLink::Changed() const {
  if (IsDayKind(kind_)) {
    // Two doubles that format to the same text compare equal, so only a difference visible in the
    // stored text counts.
    return FormatDay(std::get<double>(value_), kind_) !=
           FormatDay(std::get<double>(loaded_), kind_);
  }
  return value_ != loaded_;
}

}  // namespace quillon
