/*
 * Builds the users' table of a domain as text and then writes it to a file in one piece.
 * ExportDomainUsers opens the domains, finds the domain inside a short read operation and opens
 * its users; UserExportText walks the users inside another read operation and turns each user's
 * ten export fields into a line through UserExportLine and UserExportField. The password column is
 * cleared before a line is formatted unless passwords are asked for. The file is touched only
 * after the whole text is built.
 */
#include "shell/user_export.h"

#include <filesystem>
#include <fstream>

#include "model/registry_sets.h"
#include "model/user.h"

namespace quillon::shell {

namespace {

// The index of the password among each user's ten export fields.
constexpr size_t kPasswordField = 1;
constexpr char kLineEnd[] = "\r\n";

}  // namespace

std::string UserExportField(std::string_view value) {
  // An empty value writes nothing, not a pair of quotes.
  if (value.empty()) return {};
  std::string quoted = "\"";
  for (const char c : value) {
    quoted += c;
    // Every quote is doubled inside the quotes, e.g. a"b becomes "a""b".
    if (c == '"') quoted += '"';
  }
  quoted += '"';
  return quoted;
}

std::string UserExportLine(const std::array<std::string, 10>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += UserExportField(fields[i]);
  }
  return line + kLineEnd;
}

std::string UserExportText(TUsers& users, bool with_passwords) {
  std::string text = std::string(kUserExportHeader) + kLineEnd;
  TReadOperation read(users);
  users.ForEach([&](TUser& user) {
    std::array<std::string, 10> fields = user.ExportFields();
    // Cleared before formatting, so the column comes out empty.
    if (!with_passwords) fields[kPasswordField].clear();
    text += UserExportLine(fields);
    return true;
  });
  return text;
}

bool ExportDomainUsers(TDrivers& drivers, const std::string& domain, const std::string& path,
                       bool with_passwords, std::string& error) {
  error.clear();
  TRefHolder<TDomains> domains(OpenDomains(drivers));
  if (!domains) {
    error = "Can't open the domains";
    return false;
  }
  TRefHolder<TDomain> record;
  {
    // The read operation covers only the lookup; the scope ends before the users are opened.
    TReadOperation read(*domains);
    record.reset(domains->Find(domain));
  }
  if (!record) {
    error = "The domain " + domain + " does not exist";
    return false;
  }
  TRefHolder<TUsers> users(record->OpenUsers());
  if (!users) {
    error = "Can't open the users of " + domain;
    return false;
  }
  const std::string text = UserExportText(*users, with_passwords);

  std::error_code ignored;
  // The old file is removed first, and trunc empties any file still there, so no tail of a longer
  // file remains.
  std::filesystem::remove(path, ignored);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  file.close();
  // Checked after close, so a failure to open, write or close gives the same message.
  if (!file) {
    error = "Can't write " + path;
    return false;
  }
  return true;
}

}  // namespace quillon::shell
