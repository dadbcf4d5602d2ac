#pragma once
// The export of a domain's users to a text table. The first line is the header (fields separated
// by ";"); then one line per user in the set's order, with the ten fields of the header
// separated by ",". A field that holds text is written in double quotes with every double quote
// doubled; an empty field is written as nothing. Lines end with CR LF.
//
// The users' passwords are written in clear, so the password column stays empty unless the
// caller asks for them (the console asks only after the administrator chose so and confirmed
// that the file will hold them in clear).

#include <array>
#include <string>
#include <string_view>

namespace quillon {
class TDrivers;
class TUsers;
}  // namespace quillon

namespace quillon::shell {

// One field as the table writes it.
std::string UserExportField(std::string_view value);
// One user's line with its line end.
std::string UserExportLine(const std::array<std::string, 10>& fields);

// The whole table of the users of the set, read inside one read operation.
std::string UserExportText(TUsers& users, bool with_passwords);

// Writes the table of the users of a domain (its stored name) into a file, replacing a file that
// is there. False with the reason in `error` (no password ever appears in it).
bool ExportDomainUsers(TDrivers& drivers, const std::string& domain, const std::string& path,
                       bool with_passwords, std::string& error);

}  // namespace quillon::shell
