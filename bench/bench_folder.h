#pragma once
// A demo server folder with one domain, "example.com", of many users, built in a temporary folder
// before anything is timed and removed at the end. $QUILLON_BENCH_USERS replaces the number of
// users (100,000) for shorter runs.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "standins/demo_server/demo_server.h"

namespace quillon::bench {

inline int BenchUserCount() {
  static const int count = [] {
    const char* text = std::getenv("QUILLON_BENCH_USERS");
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : 100000;
  }();
  return count;
}

inline constexpr char kBenchDomain[] = "example.com";
inline constexpr char kBenchAdmin[] = "admin";
inline constexpr char kBenchAdminPassword[] = "bench-Pass-7";

class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillon-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    demo::DemoOptions options;
    options.folder = Path();
    options.driver_library = QUILLON_SQL_DRIVER_LIBRARY;
    options.domains = 1;
    options.users_per_domain = BenchUserCount();
    options.admin_name = kBenchAdmin;
    options.admin_password = kBenchAdminPassword;
    demo::CreateDemoServer(options);
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;

  std::string Path() const { return root_ + "/server"; }
  // A place for files that belong to no server folder.
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

}  // namespace quillon::bench
