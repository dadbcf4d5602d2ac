/*
 * Converts host names, addresses, address lists and folder paths between wide text and the ASCII
 * server form by splitting on separators and converting each piece. Host labels that are not plain
 * ASCII go through Punycode behind "xn--", and the platform code-page conversion is the fallback
 * in both directions. Addresses split at their last "@" and recurse on the part before it. In a
 * folder path, only the first element is treated as an address; the rest go through the IMAP UTF-7
 * coder.
 */
#include "editing/containers/name_coding.h"

#include <functional>
#include <vector>

#include "foundation/text_encodings.h"
#include "platform/codepage.h"
#include "punycode.h"

namespace quillon {
namespace {

constexpr std::string_view kAcePrefix = "xn--";

// Empty parts are kept, so "a..b" gives "a", "", "b", and empty text gives one empty part; joining
// with one separator therefore restores the same number of separators.
template <typename String, typename Char>
std::vector<String> Split(const String& text, std::initializer_list<Char> separators) {
  std::vector<String> parts;
  String part;
  for (Char c : text) {
    bool separator = false;
    for (Char s : separators) separator |= c == s;
    if (separator) {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  parts.push_back(part);
  return parts;
}

// Only blanks and tabs are stripped from the ends; other white space stays.
template <typename String>
String Trim(const String& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool IsAscii(std::u16string_view text) {
  for (char16_t c : text)
    if (c >= 0x80) return false;
  return true;
}

std::string Narrow(std::u16string_view ascii) {
  return std::string(ascii.begin(), ascii.end());
}

// The first four characters are compared to "xn--" with ASCII letters folded to lower case, so
// "XN--" and "Xn--" match too.
bool HasAcePrefix(std::string_view label) {
  if (label.size() < kAcePrefix.size()) return false;
  for (size_t i = 0; i < kAcePrefix.size(); ++i) {
    char c = label[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != kAcePrefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string HostToAscii(std::u16string_view host) {
  std::string out;
  bool first = true;
  for (const std::u16string& label : Split(std::u16string(host), {u'.'})) {
    if (!first) out.push_back('.');
    first = false;
    if (IsAscii(label)) {
      out += Narrow(label);
      continue;
    }
    std::string encoded;
    // When Punycode reports overflow, the label takes the platform code-page conversion instead.
    if (PunycodeEncode(Utf16ToCodePoints(label), encoded))
      out += std::string(kAcePrefix) + encoded;
    else
      out += platform::WideToAnsi(label);
  }
  return out;
}

std::u16string HostToUnicode(std::string_view host) {
  std::u16string out;
  bool first = true;
  for (const std::string& label : Split(std::string(host), {'.'})) {
    if (!first) out.push_back(u'.');
    first = false;
    std::u32string decoded;
    // The length of at least 5 requires at least one character after the prefix, because an empty
    // payload would decode successfully to empty text. Labels that fail here take the platform
    // code-page conversion.
    if (label.size() >= 5 && HasAcePrefix(label) &&
        PunycodeDecode(std::string_view(label).substr(kAcePrefix.size()), decoded))
      out += CodePointsToUtf16(decoded);
    else
      out += platform::AnsiToWide(label);
  }
  return out;
}

std::string AddressToAscii(std::u16string_view address) {
  if (IsAscii(address)) return Narrow(address);
  // The last "@" is used, so for "a@b@host" the host is "host" and "a@b" is converted again. Each
  // recursion drops at least one "@", so the recursion ends.
  size_t at = address.rfind(u'@');
  if (at == std::u16string_view::npos) return HostToAscii(address);
  return AddressToAscii(address.substr(0, at)) + "@" + HostToAscii(address.substr(at + 1));
}

std::u16string AddressToUnicode(std::string_view address) {
  // Any ACE label contains "xn--", so text without "--" cannot hold one and is read whole as
  // UTF-8.
  if (address.find("--") == std::string_view::npos) return platform::Utf8ToWide(address);
  size_t at = address.rfind('@');
  if (at == std::string_view::npos) return HostToUnicode(address);
  return AddressToUnicode(address.substr(0, at)) + u"@" + HostToUnicode(address.substr(at + 1));
}

std::string AddressListToAscii(std::u16string_view list) {
  std::string out;
  bool first = true;
  for (const std::u16string& item : Split(std::u16string(list), {u',', u';'})) {
    if (!first) out += ", ";
    first = false;
    out += AddressToAscii(Trim(item));
  }
  return out;
}

std::u16string AddressListToUnicode(std::string_view list) {
  std::u16string out;
  bool first = true;
  for (const std::string& item : Split(std::string(list), {',', ';'})) {
    if (!first) out += u", ";
    first = false;
    out += AddressToUnicode(Trim(item));
  }
  return out;
}

std::string FolderPathToAscii(std::u16string_view path) {
  std::string out;
  bool first = true;
  for (const std::u16string& element : Split(std::u16string(path), {u'/'})) {
    if (!first) out.push_back('/');
    // For "user@host/Inbox", "user@host" is converted as an address and "Inbox" by the folder-name
    // coder.
    out += first ? AddressToAscii(element) : ImapUtf7Encode(element);
    first = false;
  }
  return out;
}

std::u16string FolderPathToUnicode(std::string_view path) {
  std::u16string out;
  bool first = true;
  for (const std::string& element : Split(std::string(path), {'/'})) {
    if (!first) out.push_back(u'/');
    out += first ? AddressToUnicode(element) : ImapUtf7Decode(element);
    first = false;
  }
  return out;
}

}  // namespace quillon
