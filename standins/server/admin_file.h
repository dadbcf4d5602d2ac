#pragma once
// The global administrators as the server reads them for a logon: the lines of ".\GlobalAdmins"
// (the name, one blank, the password in the stored-password form that the administrator records
// write), read under the mutex that every writer of the file takes, with the password turned
// back into clear text.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::server {

struct TAdminCredentials {
  std::string name;
  std::string password;
};

enum class AdminLookup {
  kFound,
  kNotFound,
  // The administrator's password field does not decode: nobody can log on as them.
  kBadPassword,
  // The file was held by another writer for longer than the wait allowed, or could not be read.
  kUnavailable,
};

// Finds the administrator of that name (ASCII letters compared without regard to case); an empty
// name finds the first administrator of the file. A missing file holds no administrators.
AdminLookup FindAdmin(const std::string& file, std::string_view name, TAdminCredentials& out,
                      std::chrono::milliseconds wait = std::chrono::seconds(10));

}  // namespace quillon::server
