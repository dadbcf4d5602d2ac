#pragma once
// Host names, e-mail addresses, address lists and folder paths between the ASCII forms the
// server keeps and the wide forms controls show. Host names are converted label by label with
// Punycode behind the "xn--" prefix.

#include <string>
#include <string_view>

namespace quillon {

// A label of characters below 128 stays as it is; any other becomes "xn--" + Punycode.
std::string HostToAscii(std::u16string_view host);
// A label of at least 5 characters that begins with "xn--" (in any case) and decodes is replaced
// by the decoded text; every other label is kept.
std::u16string HostToUnicode(std::string_view host);

// An all-ASCII address stays; otherwise the part after the last "@" is a host name and the part
// before is converted again as an address; without "@" the whole is a host name.
std::string AddressToAscii(std::u16string_view address);
// Text without "--" is read as UTF-8; otherwise split at the last "@" as for AddressToAscii.
std::u16string AddressToUnicode(std::string_view address);

// Addresses separated by "," or ";", each trimmed and converted, joined with ", ".
std::string AddressListToAscii(std::u16string_view list);
std::u16string AddressListToUnicode(std::string_view list);

// Elements separated by "/": the first is an address, the others folder names in the
// folder-name form.
std::string FolderPathToAscii(std::u16string_view path);
std::u16string FolderPathToUnicode(std::string_view path);

}  // namespace quillon
