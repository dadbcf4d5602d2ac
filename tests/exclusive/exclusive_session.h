#pragma once
// A console session in exclusive mode over a fresh demo server folder: the folder is built in a
// temporary directory, made the current folder, and opened the way the console's start-up opens
// it (the start-up reading of "Server.ini", then LoadLocal). Messages of the error hook and the
// driver log hook are collected; a test that expects some takes them, and any left over at the
// end fails the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drivers/builtin_settings.h"
#include "drivers/driver_guid.h"
#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "model/custom_record.h"
#include "model/custom_set.h"
#include "model/registry_sets.h"
#include "standins/demo_server/demo_server.h"
#include "standins/demo_server/server_files.h"
#include "testsupport/hook_capture.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_folder.h"

namespace quillon::testing {

class ExclusiveSession : public ::testing::Test {
 protected:
  void SetUp() override {
    demo::DemoOptions options;
    options.folder = temp_.Path() + "server";
    options.driver_library = QUILLON_SQL_DRIVER_LIBRARY;
    summary_ = demo::CreateDemoServer(options);
    server_folder_ = options.folder;

    previous_folder_ = std::filesystem::current_path();
    std::filesystem::current_path(server_folder_);
    hooks_.emplace();
    LoadServerOptions();
    Open();
  }

  void TearDown() override {
    drivers_.Disconnect();
    hooks_.reset();
    std::filesystem::current_path(previous_folder_);
    EXPECT_EQ(Errors(), std::vector<std::string>{}) << "unexpected error hook messages";
  }

  // LoadLocal on the server folder's option file, as the login does in exclusive mode.
  void Open() {
    ASSERT_TRUE(drivers_.LoadLocal(BuiltinFilePath(kServerIniFileName)));
    ASSERT_EQ(drivers_.Count(), 3);
  }

  // The console closed and started again on the same folder. Every set and record must be
  // released before.
  void Reopen() {
    drivers_.Disconnect();
    Open();
  }

  // The messages of the error hook so far, which no longer count as unexpected.
  static std::vector<std::string> TakeErrors() {
    std::vector<std::string> taken;
    taken.swap(Errors());
    return taken;
  }
  static std::vector<std::string>& Errors() { return HookCapture::Errors(); }
  static std::vector<std::string>& DriverLog() { return HookCapture::DriverLog(); }

  quillon::testing::TempFolder temp_;
  // Lock files and window sockets of this test only.
  quillon::testing::ScopedEnv runtime_{"QUILLON_RUNTIME_DIR", (temp_.Path() + "run").c_str()};
  std::string server_folder_;
  std::filesystem::path previous_folder_;
  demo::ContentSummary summary_;
  TDrivers drivers_;

 private:
  // From the options' loading to the end of the test.
  std::optional<HookCapture> hooks_;
};

}  // namespace quillon::testing
