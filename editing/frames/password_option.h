#pragma once
// A password kept in an option key, edited on an option page without ever being shown. After a
// load the page's edit shows the placeholder (fourteen blanks) when a password is stored and
// nothing otherwise; the page keeps no clear password. When the page is applied, an edit still
// holding exactly the placeholder leaves the stored password as it is; any other text that
// differs from what the edit showed after the load (an empty text too) is the new password.
//
// A stored value that does not decode counts as no password: the edit stays empty and the value
// stays as it is until the administrator types a new password.

#include <string>
#include <string_view>

namespace quillon {

class TOptions;

inline constexpr std::u16string_view kPasswordPlaceholder = u"              ";

enum class TPasswordEncoding {
  kStored,  // EncryptPassword / DecryptPassword
  kProxy,   // ScramblePassword / UnscramblePassword
};

// Whether a stored form holds a password: it decodes to a non-empty text.
bool HoldsPassword(std::string_view stored, TPasswordEncoding encoding);

class TPasswordOption {
 public:
  TPasswordOption(std::string section, std::string key, TPasswordEncoding encoding)
      : section_(std::move(section)), key_(std::move(key)), encoding_(encoding) {}

  const std::string& Section() const { return section_; }
  const std::string& Key() const { return key_; }
  TPasswordEncoding Encoding() const { return encoding_; }

  // Reads whether a password is stored (inside the caller's read operation, if any).
  void Load(TOptions& options);
  // What the edit shows after a load: the placeholder or nothing.
  std::u16string_view Shown() const;
  // The edit's text would change the stored password.
  bool Changed(std::u16string_view text) const;
  // Writes the edit's text (8-bit text of the system code page) when it changes the password;
  // afterwards the edit is to show Shown() again. False when the store refused the key, which
  // then stays changed; a password the encoding cannot hold is refused without a write.
  bool Store(TOptions& options, std::u16string_view text);

 private:
  std::string section_;
  std::string key_;
  TPasswordEncoding encoding_;
  bool stored_ = false;
};

}  // namespace quillon
