#pragma once
// A complete server folder laid out like an installation, for trying and benchmarking the
// console in exclusive mode: driver libraries and their stores, "Server.ini", ".\GlobalAdmins"
// and demo records written through the stand-in driver.

#include <string>

#include "standins/demo_server/demo_content.h"

namespace quillon::demo {

struct DemoOptions {
  // The folder to create; it must not exist or be empty.
  std::string folder;
  // The built stand-in driver library, copied into the folder.
  std::string driver_library;
  int domains = 3;
  // Users in all, spread evenly over the domains (the first domains take the rest).
  int users = 12;
  // When above 0: this many users in every domain instead.
  int users_per_domain = 0;
  std::string admin_name = "admin";
  std::string admin_password = "admin";
};

// Creates the folder. Raises DemoError (or another std::exception) on failure.
ContentSummary CreateDemoServer(const DemoOptions& options);

}  // namespace quillon::demo
