#pragma once
// A demo server folder made for one test, and a working folder switch for code that names the
// server's files relative to the current folder, as the server and the console do.

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "standins/demo_server/demo_server.h"
#include "testsupport/temp_folder.h"

namespace quillon::server::testing {

inline constexpr char kAdminName[] = "admin";
// Distinct from the name, so that a test can tell whether the password reached a log.
inline constexpr char kAdminPassword[] = "tulip-Sekret-91";

class DemoFolder {
 public:
  explicit DemoFolder(int domains = 3, int users = 6) {
    demo::DemoOptions options;
    options.folder = Path();
    options.driver_library = QUILLON_SQL_DRIVER_LIBRARY;
    options.domains = domains;
    options.users = users;
    options.admin_name = kAdminName;
    options.admin_password = kAdminPassword;
    demo::CreateDemoServer(options);
  }
  // Without a trailing "/".
  std::string Path() const { return temp_.Path() + "server"; }
  std::string File(const std::string& name) const { return Path() + "/" + name; }

 private:
  quillon::testing::TempFolder temp_;
};

class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolder() {
    std::error_code error;
    std::filesystem::current_path(previous_, error);
  }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace quillon::server::testing
