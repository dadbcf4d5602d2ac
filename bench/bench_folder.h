#pragma once
// A demo server folder with one domain, "example.com", of many users, built in a temporary folder
// before anything is timed and removed at the end. $QUILLON_BENCH_USERS replaces the number of
// users (100,000) for shorter runs.
#include <string>

#include "bench/bench_users.h"
#include "standins/demo_server/demo_server.h"
#include "testsupport/temp_folder.h"

namespace quillon::bench {

inline constexpr char kBenchDomain[] = "example.com";
inline constexpr char kBenchAdmin[] = "admin";
inline constexpr char kBenchAdminPassword[] = "bench-Pass-7";

class BenchFolder {
 public:
  BenchFolder() {
    demo::DemoOptions options;
    options.folder = Path();
    options.driver_library = QUILLON_SQL_DRIVER_LIBRARY;
    options.domains = 1;
    options.users_per_domain = BenchUserCount();
    options.admin_name = kBenchAdmin;
    options.admin_password = kBenchAdminPassword;
    demo::CreateDemoServer(options);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;

  std::string Path() const { return root_ / "server"; }
  // A place for files that belong to no server folder.
  std::string Root() const { return root_.Folder(); }

 private:
  quillon::testing::TempFolder root_{"quillon-bench"};
};

}  // namespace quillon::bench
