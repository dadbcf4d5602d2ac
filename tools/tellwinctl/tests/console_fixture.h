#pragma once
// Runs the console in this process against a demo server folder made for the test, in
// exclusive mode, with its output captured.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "standins/demo_server/demo_server.h"
#include "testsupport/temp_folder.h"
#include "tools/tellwinctl/console.h"
#include "tools/tellwinctl/tests/json_check.h"

namespace quillon::tellwinctl::testing {

struct RunResult {
  int code = -1;
  std::string out;
  std::string err;
};

// The block shared with a server: the tests' own, which no server window is registered in.
inline constexpr char kTestLinkName[] = "TellwinctlTestLink";

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    demo::DemoOptions options;
    options.folder = Folder();
    options.driver_library = QUILLON_SQL_DRIVER_LIBRARY;
    options.domains = 2;
    options.users = 4;
    demo::CreateDemoServer(options);
  }

  std::string Folder() const { return temp_.Path() + "server"; }

  // The console with any arguments.
  RunResult RunRaw(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    TConsoleIo io;
    io.out = &out;
    io.err = &err;
    io.read_secret = [this](const std::string&) { return secret_; };
    io.getenv = [](const std::string&) { return std::optional<std::string>(); };
    io.cancel = &cancel_;
    io.link_block_name = kTestLinkName;
    io.link_mutex_name = kTestLinkName;
    RunResult result;
    result.code = RunConsole(args, io);
    result.out = out.str();
    result.err = err.str();
    return result;
  }

  // The console in exclusive mode on the demo folder.
  RunResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"-exclusive", Folder()});
    return RunRaw(args);
  }

  // Runs and expects success; the output parsed as JSON.
  JsonValue RunJson(std::vector<std::string> args) {
    args.insert(args.begin(), "--json");
    const RunResult result = Run(args);
    EXPECT_EQ(result.code, 0) << result.err;
    std::optional<JsonValue> json = ParseJson(result.out);
    EXPECT_TRUE(json.has_value()) << "not JSON:\n" << result.out;
    return json.value_or(JsonValue{});
  }

  quillon::testing::TempFolder temp_;
  // What the terminal would give when the console asks for a secret.
  std::optional<std::string> secret_;
  std::atomic<bool> cancel_{false};
};

}  // namespace quillon::tellwinctl::testing
