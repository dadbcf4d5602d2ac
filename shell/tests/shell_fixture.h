#pragma once
// A demo server folder made once per test program, copied for each test that changes it, with
// the run-time folder and the application data folder of every test its own, and the error log
// of the driver layer collected as the console collects it.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include "drivers/driver_hooks.h"
#include "foundation/error_log.h"
#include "platform/ini_file.h"
#include "standins/demo_server/demo_server.h"
#include "standins/server/server_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_folder.h"

namespace quillon::shell {

inline constexpr char kAdmin[] = "admin";
inline constexpr char kAdminPassword[] = "Quill-pass-77";

class ShellFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::signal(SIGPIPE, SIG_IGN);
    origin_ = new quillon::testing::TempFolder("shell-origin");
    demo::DemoOptions options;
    options.folder = origin_->Path() + "server";
    options.driver_library = QUILLON_SQL_DRIVER_LIBRARY;
    options.admin_name = kAdmin;
    options.admin_password = kAdminPassword;
    demo::CreateDemoServer(options);
    // A free port for every server, and no wait after a wrong logon proof.
    platform::IniFile ini;
    ini.Load(options.folder + "/Server.ini");
    ini.WriteString("Control", "Port", "0");
    ini.WriteString("Common", "InvalidAuthDelay", "0");
    ASSERT_TRUE(ini.Save(options.folder + "/Server.ini"));
  }
  static void TearDownTestSuite() {
    delete origin_;
    origin_ = nullptr;
  }

  void SetUp() override {
    ErrorLog().Clear();
    SetErrorHook(&CollectError);
  }
  void TearDown() override {
    SetErrorHook(nullptr);
    SetDriverLogHook(nullptr);
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    ErrorLog().Clear();
  }

  static void CollectError(const char* text) { ReportError(text); }

  static std::string ErrorLines() {
    std::string all;
    for (const std::string& line : ErrorLog().Lines()) all += line + "\n";
    return all;
  }

  // A copy of the demo folder for one test.
  std::string CopyOfOrigin(const std::string& name) {
    const std::string folder = temp_.Path() + name;
    std::filesystem::copy(origin_->Path() + "server", folder,
                          std::filesystem::copy_options::recursive);
    return folder;
  }

  std::unique_ptr<server::TServerProcess> StartServer(const std::string& folder) {
    auto server = std::make_unique<server::TServerProcess>(QUILLON_SERVER_PROGRAM, folder,
                                                           std::vector<std::string>{"--quiet"});
    EXPECT_TRUE(server->WaitReady()) << server->Output();
    return server;
  }

  static quillon::testing::TempFolder* origin_;
  quillon::testing::TempFolder temp_;
  quillon::testing::ScopedEnv runtime_{"QUILLON_RUNTIME_DIR", temp_.Path() + "run"};
  quillon::testing::ScopedEnv appdata_{"QUILLON_APPDATA", temp_.Path() + "appdata"};
  std::filesystem::path previous_ = std::filesystem::current_path();
};

inline quillon::testing::TempFolder* ShellFixture::origin_ = nullptr;

}  // namespace quillon::shell
