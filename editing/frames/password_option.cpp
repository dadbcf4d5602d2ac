/*
 * Tracks only whether a key holds a password: Load decodes the stored form in the chosen encoding
 * and keeps just that answer, while Store encodes and writes the edit's text when Changed finds it
 * differs from both the placeholder and what the load showed.
 */
#include "editing/frames/password_option.h"

#include <algorithm>

#include "foundation/password_encoding.h"
#include "model/options.h"
#include "platform/codepage.h"

namespace quillon {
namespace {

// The clear text is wiped before its memory goes back.
class TClearText {
 public:
  explicit TClearText(std::string text) : text_(std::move(text)) {}
  // Overwrites each character before the string releases its buffer.
  ~TClearText() { std::fill(text_.begin(), text_.end(), '\0'); }
  TClearText(const TClearText&) = delete;
  TClearText& operator=(const TClearText&) = delete;
  const std::string& Get() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

bool HoldsPassword(std::string_view stored, TPasswordEncoding encoding) {
  if (stored.empty()) return false;
  TClearText clear(encoding == TPasswordEncoding::kStored ? DecryptPassword(stored)
                                                          : UnscramblePassword(stored));
  return !clear.Get().empty();
}

void TPasswordOption::Load(TOptions& options) {
  TClearText stored(options.ReadString(section_, key_, ""));
  stored_ = HoldsPassword(stored.Get(), encoding_);
}

std::u16string_view TPasswordOption::Shown() const {
  return stored_ ? kPasswordPlaceholder : std::u16string_view();
}

bool TPasswordOption::Changed(std::u16string_view text) const {
  // With a password stored, Shown() is the placeholder, so any other text counts; with none,
  // Shown() is empty, so only a non-empty text counts.
  return text != kPasswordPlaceholder && text != Shown();
}

bool TPasswordOption::Store(TOptions& options, std::u16string_view text) {
  if (!Changed(text)) return true;
  TClearText clear(platform::WideToAnsi(text));
  if (encoding_ == TPasswordEncoding::kProxy && clear.Get().size() > kMaxScrambledPasswordLength) {
    return false;
  }
  const std::string form = encoding_ == TPasswordEncoding::kStored ? EncryptPassword(clear.Get())
                                                                   : ScramblePassword(clear.Get());
  if (!options.WriteString(section_, key_, form)) return false;
  // An empty new text clears the password, so Shown() is empty afterwards.
  stored_ = !clear.Get().empty();
  return true;
}

}  // namespace quillon
