#pragma once
// TControlLink binds one control of an option page to one key of the server's option store. It
// keeps the key's value in its stored form twice: as read (or last written) and as the control
// shows it now, so the page is modified exactly when one of its links differs.
//
// Controls are reached through small adapters, so the binding is the same for any widget
// toolkit and is tested without a screen:
//   ITextControl   an edit (kinds 0, 1, 3, 4, 5, 6)
//   ICheckControl  a check box (kind 2) or a radio button (kind 9)
//   IIndexControl  a combo box's item index (7), a track bar's position (8), a radio group's
//                  item index (10)
// A converter may sit between the stored and the displayed form (milliseconds shown as seconds,
// ASCII host names shown in Unicode).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace quillon {

class TOptions;

class IControlAdapter {
 public:
  virtual ~IControlAdapter() = default;
};

class ITextControl : public IControlAdapter {
 public:
  virtual std::u16string Text() const = 0;
  virtual void SetText(std::u16string_view text) = 0;
  // A Unicode-capable edit exchanges wide text; any other exchanges 8-bit text in the system
  // code page (what it cannot hold is lost on the way).
  virtual bool IsWide() const = 0;
};

class ICheckControl : public IControlAdapter {
 public:
  virtual bool Checked() const = 0;
  // Sets the state without running the click handler.
  virtual void SetChecked(bool checked) = 0;
  // Runs what a click on the control runs (the page's enabling logic), if anything.
  virtual void RunClickHandler() = 0;
};

class IIndexControl : public IControlAdapter {
 public:
  virtual int32_t Index() const = 0;
  virtual void SetIndex(int32_t index) = 0;
};

enum class TLinkKind : uint8_t {
  Integer = 0,      // edit, stored as an integer
  Text = 1,         // edit, stored as text
  Check = 2,        // check box, stored as a flag
  DateTime = 3,     // edit, stored as date and time
  Date = 4,         // edit, stored as a date
  Time = 5,         // edit, stored as a time of day
  Float = 6,        // edit, stored as a floating number
  ComboIndex = 7,   // combo box item index, stored as an integer
  TrackBar = 8,     // track bar position, stored as an integer
  Radio = 9,        // radio button, stored as a flag
  RadioGroup = 10,  // radio group item index, stored as an integer
};

// A value in either form. Dates and times are day numbers with the time of day as the fraction.
using TLinkValue = std::variant<std::monostate, int32_t, bool, double, std::string, std::u16string>;

enum class TConvertDirection { ToStored, ToDisplayed };
using TLinkConverter = std::function<TLinkValue(const TLinkValue& value, TConvertDirection)>;

// Seconds shown, milliseconds stored: stored = shown * 1000, shown = stored div 1000. A shown
// value that is not a whole number (or does not fit when multiplied) is stored as 0.
TLinkValue MsToSeconds(const TLinkValue& value, TConvertDirection direction);
// A host name shown in Unicode and stored in ASCII ("xn--" labels).
TLinkValue HostConverter(const TLinkValue& value, TConvertDirection direction);
// An e-mail address shown in Unicode and stored in ASCII.
TLinkValue AddressConverter(const TLinkValue& value, TConvertDirection direction);

// The value read as the kind stores it: an integer from a number or its text (text that is no
// number gives 0), a flag from a flag, a number or a text ("1", "yes", "on", "true" in any
// case), a text from anything, a day number from a number or its date or time text. Texts may
// be 8-bit or wide.
TLinkValue CoerceToKind(const TLinkValue& value, TLinkKind kind);

class TControlLink {
 public:
  // The control must be of the adapter class the kind names; Error otherwise. It is not owned.
  TControlLink(IControlAdapter* control, TLinkValue initial, TLinkConverter converter,
               TLinkKind kind, TLinkValue default_value, std::string key, std::string section);

  IControlAdapter* Control() const { return control_; }
  TLinkKind Kind() const { return kind_; }
  const std::string& Key() const { return key_; }
  const std::string& Section() const { return section_; }
  const TLinkValue& Default() const { return default_; }
  const TLinkValue& Value() const { return value_; }
  const TLinkValue& Loaded() const { return loaded_; }
  void SetValue(TLinkValue value) { value_ = CoerceToKind(value, kind_); }
  // The value becomes the loaded value again.
  void RevertValue() { value_ = loaded_; }

  // Reads the key (the default when absent) with the kind's typed read; it becomes the value
  // and the loaded value.
  void Load(TOptions& options);
  // Writes the value with the kind's typed write; on success it becomes the loaded value.
  // False when the store refuses, and the link stays changed.
  bool Store(TOptions& options);
  // Puts the value into the control, through the converter; check boxes and radio buttons then
  // run their click handler.
  void ValueToControl();
  // Takes the value from the control, through the converter.
  void ControlToValue();
  // The value differs from the loaded value. Dates, times and floating numbers compare in their
  // stored text form, so a value that only went through its own text does not count as changed.
  bool Changed() const;

 private:
  IControlAdapter* control_;
  TLinkConverter converter_;
  TLinkKind kind_;
  TLinkValue default_;
  std::string key_;
  std::string section_;
  TLinkValue value_;
  TLinkValue loaded_;
};

}  // namespace quillon
