#pragma once
// Named fields of a container class and their line form, in the manner of LDIF: a text value
// after ": ", a value that needs quoting after ":: " in double quotes with \HH escapes, wide text
// and bytes after "::: " in base64.

#include <cstdint>
#include <string>
#include <string_view>

#include "editing/containers/value_kind.h"

namespace quillon {

class TDataContainer;

class TDCFieldInfo {
 public:
  TDCFieldInfo(std::string name, TValueKind kind, int32_t key);
  virtual ~TDCFieldInfo() = default;

  const std::string& Name() const { return name_; }
  TValueKind Kind() const { return kind_; }
  int32_t Key() const { return key_; }

  // The value line of this field in the container; with_name puts the field name in front.
  virtual std::string FieldToText(const TDataContainer& container, bool with_name) const;
  // Parses a value line (without the name) into the container.
  virtual void TextToField(TDataContainer& container, std::string_view line) const;

 private:
  std::string name_;
  TValueKind kind_;
  int32_t key_;
};

// A Boolean field shown as one of two texts.
class TDCBoolFieldInfo : public TDCFieldInfo {
 public:
  TDCBoolFieldInfo(std::string name, int32_t key, std::string false_text, std::string true_text);

  const std::string& FalseText() const { return false_text_; }
  const std::string& TrueText() const { return true_text_; }

  std::string FieldToText(const TDataContainer& container, bool with_name) const override;
  // The true or false text (in any case) gives that flag; any other text is written as SetStr
  // would write it.
  void TextToField(TDataContainer& container, std::string_view line) const override;

 private:
  std::string false_text_;
  std::string true_text_;
};

// The quoted form's escaping: every byte from 0 to 32 and each of " ' = \ becomes "\" and two
// upper-case hexadecimal digits. UnescapeFieldText replaces every "\" followed by two
// hexadecimal digits by that byte and keeps anything else.
std::string EscapeFieldText(std::string_view text);
std::string UnescapeFieldText(std::string_view text);

}  // namespace quillon
