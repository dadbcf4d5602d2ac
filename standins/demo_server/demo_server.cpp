/*
 * Builds a demo server folder from the options. It checks the counts, refuses a non-empty folder,
 * then writes the driver libraries, option files, "Server.ini" and the admin file. It then fills
 * the main store through the first driver and the audit trail through the second. Each
 * DriverClient lives in its own block, so the main driver is finalised before the audit driver
 * loads.
 */
#include "standins/demo_server/demo_server.h"

#include <chrono>
#include <filesystem>

#include "standins/demo_server/server_files.h"

namespace quillon::demo {

namespace {

namespace fs = std::filesystem;

// Returns a fixed users_per_domain for every domain when set. Otherwise it spreads users evenly
// with the remainder going to the first domains, e.g. 12 users over 5 domains gives {3, 3, 2, 2,
// 2}.
std::vector<int> SpreadUsers(const DemoOptions& options) {
  std::vector<int> users(static_cast<size_t>(options.domains), options.users_per_domain);
  if (options.users_per_domain > 0) return users;
  for (int d = 0; d < options.domains; ++d)
    users[static_cast<size_t>(d)] =
        options.users / options.domains + (d < options.users % options.domains);
  return users;
}

}  // namespace

ContentSummary CreateDemoServer(const DemoOptions& options) {
  if (options.domains < 1) throw DemoError("a server needs at least one domain");
  if (options.users < 0 || options.users_per_domain < 0)
    throw DemoError("the number of users cannot be negative");
  std::error_code error;
  // The error_code overloads keep these checks from throwing; a folder that exists and is empty is
  // reused.
  if (fs::exists(options.folder, error) && !fs::is_empty(options.folder, error))
    throw DemoError("'" + options.folder + "' is not empty");
  fs::create_directories(options.folder, error);
  if (error) throw DemoError("can't create '" + options.folder + "': " + error.message());
  // Later paths are joined to this absolute, normalised form.
  std::string folder = fs::absolute(options.folder).lexically_normal().string();

  std::vector<DriverSection> drivers = DemoDrivers();
  WriteServerFiles(folder, options.driver_library, drivers);
  WriteGlobalAdmins(folder, options.admin_name, options.admin_password);

  ContentPlan plan;
  plan.users_per_domain = SpreadUsers(options);
  // DemoDrivers lists the main driver first and the audit driver second, and the indexes here rely
  // on that order.
  plan.store_guid = drivers[0].guid;
  plan.now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  plan.spool_folder = (fs::path(folder) / "Spool").string();

  ContentSummary summary;
  {
    DriverClient main((fs::path(folder) / drivers[0].library).string(),
                      (fs::path(folder) / drivers[0].ini_file).string());
    FillMainStore(main, plan, summary);
  }
  {
    DriverClient audit((fs::path(folder) / drivers[1].library).string(),
                       (fs::path(folder) / drivers[1].ini_file).string());
    FillAuditTrail(audit, summary);
  }
  return summary;
}

}  // namespace quillon::demo
