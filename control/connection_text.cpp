/*
 * Parses the remote-mode connection text into a TRemoteTarget. ParseRemoteTarget picks the form:
 * the full user:password@host:port text goes to ParseConnectionString, and user@host:port is
 * handled in place. Both cut their parts with TakeUpTo, which moves one shared position forward,
 * then percent-decode each part and read the rest as the port through ParsePort. A decoded
 * password is wiped when parsing fails, and by the target's destructor.
 */
#include "control/connection_text.h"

#include <charconv>

#include "foundation/ascii_text.h"
#include "foundation/secret.h"

namespace quillon {

namespace {

// Skips leading separators, then takes the text up to the next separator and steps over it.
std::optional<std::string_view> TakeUpTo(std::string_view text, size_t& pos, char separator) {
  while (pos < text.size() && text[pos] == separator) ++pos;
  // For "bob:pw@h:25" with pos 0, the part is "bob" and pos moves to 4. Nothing comes back when no
  // separator follows.
  const size_t end = text.find(separator, pos);
  if (end == std::string_view::npos || end == pos) return std::nullopt;
  const std::string_view part = text.substr(pos, end - pos);
  pos = end + 1;
  return part;
}

std::optional<uint16_t> ParsePort(std::string_view encoded) {
  if (encoded.empty()) return std::nullopt;
  const std::optional<std::string> text = PercentDecode(encoded);
  // Decoding happens before the digit check, so "%32%35" is port 25.
  if (!text || text->empty()) return std::nullopt;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Reading into 32 bits lets 70000 reach the range check instead of wrapping. A value too large
  // even for 32 bits fails inside from_chars.
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size() || value > 65535)
    return std::nullopt;
  return static_cast<uint16_t>(value);
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A "%" needs two more characters: "ab%4" fails because only one follows it.
    if (text.size() - i < 3) return std::nullopt;
    const int high = HexDigitValue(text[i + 1]);
    const int low = HexDigitValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // "%3A" gives 3*16+10 = 58, which is ':'.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

TRemoteTarget::~TRemoteTarget() {
  if (password) WipeAndClear(*password);
}

std::optional<TRemoteTarget> ParseConnectionString(std::string_view text) {
  size_t pos = 0;
  const std::optional<std::string_view> user = TakeUpTo(text, pos, ':');
  if (!user) return std::nullopt;
  const std::optional<std::string_view> password = TakeUpTo(text, pos, '@');
  if (!password) return std::nullopt;
  const std::optional<std::string_view> host = TakeUpTo(text, pos, ':');
  if (!host) return std::nullopt;
  // The port is all the text left after the host's ':'.
  const std::optional<uint16_t> port = ParsePort(text.substr(pos));
  if (!port) return std::nullopt;

  TRemoteTarget target;
  std::optional<std::string> decoded_user = PercentDecode(*user);
  std::optional<std::string> decoded_password = PercentDecode(*password);
  std::optional<std::string> decoded_host = PercentDecode(*host);
  if (!decoded_user || !decoded_password || !decoded_host) {
    // The password has already been decoded into memory, so its bytes are overwritten before it is
    // dropped.
    if (decoded_password) WipeAndClear(*decoded_password);
    return std::nullopt;
  }
  target.user = std::move(*decoded_user);
  target.password = std::move(*decoded_password);
  target.host = std::move(*decoded_host);
  target.port = *port;
  return target;
}

std::optional<TRemoteTarget> ParseRemoteTarget(std::string_view text) {
  const size_t at = text.find('@');
  // A ':' before the first '@', or no '@' at all, means the full form. "bob@h:25" takes the short
  // path, and "bob:pw@h:25" takes the full one.
  if (at == std::string_view::npos || text.substr(0, at).find(':') != std::string_view::npos)
    return ParseConnectionString(text);

  const std::string_view user = text.substr(0, at);
  size_t pos = at + 1;
  const std::optional<std::string_view> host = TakeUpTo(text, pos, ':');
  // The user is not stripped of separators here, so "@h:25" fails.
  if (user.empty() || !host) return std::nullopt;
  const std::optional<uint16_t> port = ParsePort(text.substr(pos));
  std::optional<std::string> decoded_user = PercentDecode(user);
  std::optional<std::string> decoded_host = PercentDecode(*host);
  if (!port || !decoded_user || !decoded_host) return std::nullopt;
  TRemoteTarget target;
  target.user = std::move(*decoded_user);
  target.host = std::move(*decoded_host);
  target.port = *port;
  return target;
}

}  // namespace quillon
