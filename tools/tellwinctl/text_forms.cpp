/*
 * Converts texts between the terminal's UTF-8 and the server's forms: ANSI code page text goes
 * through a UTF-16 text using the platform layer, and folder paths go through the IMAP UTF-7
 * coder. Pure ASCII text is returned unchanged, with no platform call.
 */
#include "tools/tellwinctl/text_forms.h"

#include <algorithm>

#include "foundation/text_encodings.h"
#include "platform/codepage.h"
#include "tools/tellwinctl/errors.h"

namespace quillon::tellwinctl {

namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string AnsiFromUtf8(std::string_view utf8, std::string_view what) {
  if (IsAscii(utf8)) return std::string(utf8);
  const std::u16string wide = platform::Utf8ToWide(utf8);
  const std::string ansi = platform::WideToAnsi(wide);
  // A character the code page cannot hold does not survive the round trip back to UTF-16.
  // Comparing the two texts therefore catches it before an altered text can be stored.
  if (platform::AnsiToWide(ansi) != wide) {
    throw TUsageError(std::string(what) + " holds a character that the server's character set (" +
                      platform::AnsiCodePage() + ") cannot hold");
  }
  return ansi;
}

std::string Utf8FromAnsi(std::string_view ansi) {
  if (IsAscii(ansi)) return std::string(ansi);
  return platform::WideToUtf8(platform::AnsiToWide(ansi));
}

std::string StoredFolderPath(std::string_view utf8) {
  // The UTF-8 text is widened first, because ImapUtf7Encode works on UTF-16.
  return ImapUtf7Encode(platform::Utf8ToWide(utf8));
}

std::string ShownFolderPath(std::string_view stored) {
  return platform::WideToUtf8(ImapUtf7Decode(stored));
}

}  // namespace quillon::tellwinctl
