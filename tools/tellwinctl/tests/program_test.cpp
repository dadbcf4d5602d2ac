// The tellwinctl program as an administrator runs it: exit codes, output streams, and the same
// listing in exclusive mode and, with the stand-in server running, in local mode.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "standins/demo_server/demo_server.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_folder.h"

extern char** environ;

namespace quillon::tellwinctl {
namespace {

using quillon::testing::ReadFile;
using quillon::testing::ScopedEnv;
using quillon::testing::TempFolder;
using ::testing::HasSubstr;

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs a program with the arguments, standard input from /dev/null, and waits for it.
class Program {
 public:
  Program(std::vector<std::string> args, const std::string& output_base, bool wait = true)
      : out_(output_base + ".out"), err_(output_base + ".err") {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (wait) Wait();
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }
  Outcome Wait() {
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      outcome_.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    outcome_.out = ReadFile(out_);
    outcome_.err = ReadFile(err_);
    return outcome_;
  }
  Outcome Stop() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    return Wait();
  }
  // Ends the program the way a crash would: nothing of its own runs any more.
  Outcome Kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    return Wait();
  }
  const Outcome& Result() const { return outcome_; }

 private:
  std::string out_;
  std::string err_;
  pid_t pid_ = -1;
  Outcome outcome_;
};

class ProgramTest : public ::testing::Test {
 protected:
  std::string MakeDemo() {
    demo::DemoOptions options;
    options.folder = Folder();
    options.driver_library = QUILLON_SQL_DRIVER_LIBRARY;
    options.domains = 2;
    options.users = 4;
    demo::CreateDemoServer(options);
    return options.folder;
  }
  std::string Folder() const { return temp_.Path() + "server"; }

  Outcome Console(std::vector<std::string> args) {
    args.insert(args.begin(), QUILLON_TELLWINCTL);
    return Program(args, temp_.Path() + "console-" + std::to_string(++runs_)).Result();
  }

  // The stand-in server on the demo folder with the extra arguments, once it has written its
  // connection parameters; it runs until the result goes.
  std::unique_ptr<Program> StartServer(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {
        QUILLON_SERVER_PROGRAM, "--folder", Folder(), "--port", "0", "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto server = std::make_unique<Program>(
        args, temp_.Path() + "server-program-" + std::to_string(++servers_), false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!quillon::testing::Exists(Folder() + "/SrvConnParams") && server->Running() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(server->Running()) << server->Wait().err;
    EXPECT_TRUE(quillon::testing::Exists(Folder() + "/SrvConnParams"));
    return server;
  }

  TempFolder temp_;
  int runs_ = 0;
  int servers_ = 0;
};

TEST_F(ProgramTest, HelpUsageAndExitCodes) {
  const Outcome help = Console({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_THAT(help.out, HasSubstr("Usage: tellwinctl CONNECTION"));
  EXPECT_THAT(help.out, HasSubstr("ip-host-rules"));
  EXPECT_TRUE(help.err.empty());

  const Outcome nothing = Console({});
  EXPECT_EQ(nothing.code, 2);
  EXPECT_TRUE(nothing.out.empty());
  EXPECT_THAT(nothing.err, HasSubstr("--help"));

  EXPECT_EQ(Console({"-exclusive", temp_.Path(), "list", "domains"}).code, 1);
}

TEST_F(ProgramTest, ExclusiveListingOnStdout) {
  MakeDemo();
  const Outcome listed = Console({"-exclusive", Folder(), "list", "domains"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("example.com"));
  EXPECT_TRUE(listed.err.empty()) << listed.err;

  const Outcome refused = Console({"/exclusive", Folder(), "run", "pop-jobs"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_THAT(refused.err, HasSubstr("This function isn't supported in exclusive mode"));
}

// The stand-in server on the demo folder, running until the end of the test.
TEST_F(ProgramTest, LocalAndRemoteModeListWhatExclusiveModeLists) {
  MakeDemo();
  const Outcome exclusive = Console({"-exclusive", Folder(), "list", "users", "example.com"});
  ASSERT_EQ(exclusive.code, 0) << exclusive.err;

  const std::unique_ptr<Program> server = StartServer();
  ASSERT_TRUE(server->Running());

  const Outcome local = Console({"-local", Folder(), "list", "users", "example.com"});
  EXPECT_EQ(local.code, 0) << local.err;
  EXPECT_EQ(local.out, exclusive.out);

  const Outcome run = Console({"-local", Folder(), "run", "pop-jobs", "1"});
  EXPECT_EQ(run.code, 0) << run.err;
  const Outcome unknown = Console({"-local", Folder(), "run", "etrn-jobs", "99"});
  EXPECT_EQ(unknown.code, 1);

  // Remote mode on the same server: the password from the environment, a new certificate
  // trusted only when the command line says so, and remembered afterwards.
  const std::string params = ReadFile(Folder() + "/SrvConnParams");
  ASSERT_GE(params.size(), 6u);
  const int port = static_cast<uint8_t>(params[4]) | static_cast<uint8_t>(params[5]) << 8;
  const std::string target = "admin@127.0.0.1:" + std::to_string(port);
  ::setenv("QUILLON_APPDATA", temp_.Path().c_str(), 1);
  ::setenv("TELLWIN_PASSWORD", "admin", 1);
  const Outcome untrusted = Console({"-remote", target, "list", "users", "example.com"});
  EXPECT_EQ(untrusted.code, 1);
  EXPECT_THAT(untrusted.err, HasSubstr("not trusted"));
  // The refusal says how to come to trust the server.
  EXPECT_THAT(untrusted.err, HasSubstr("run again with --accept-new-server"));
  EXPECT_THAT(untrusted.err, HasSubstr("--ca-file"));
  const Outcome trusted =
      Console({"-remote", target, "--accept-new-server", "list", "users", "example.com"});
  EXPECT_EQ(trusted.code, 0) << trusted.err;
  EXPECT_EQ(trusted.out, exclusive.out);
  EXPECT_EQ(Console({"-remote", target, "list", "users", "example.com"}).out, exclusive.out);
  ::setenv("TELLWIN_PASSWORD", "wrong", 1);
  const Outcome refused = Console({"-remote", target, "list", "domains"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_THAT(refused.err, HasSubstr("Authentication failed"));
  EXPECT_THAT(refused.err, ::testing::Not(HasSubstr("wrong")));
  ::unsetenv("TELLWIN_PASSWORD");
  ::unsetenv("QUILLON_APPDATA");
}

// A server that breaks the connection or the protocol while a command runs: whatever the command
// made of the neutral answers it got, it fails, prints no result and says why.
TEST_F(ProgramTest, AFailureDuringACommandNeverLooksLikeSuccess) {
  struct Case {
    const char* fault;
    std::vector<std::string> command;
    const char* reported;
  };
  const Case cases[] = {
      {"drop:516", {"list", "domains"}, "Data receiving error"},
      {"oversize:516", {"--json", "list", "domains"}, "Data length is too big"},
      {"wrong-id:516", {"list", "domains"}, "Packet IDs mismatch"},
      {"drop:519", {"options", "list"}, "Data receiving error"},
      {"wrong-id:515", {"show", "domains", "example.com"}, "Packet IDs mismatch"},
  };
  MakeDemo();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::unique_ptr<Program> server = StartServer({"--fault", c.fault});
    ASSERT_TRUE(server->Running());
    std::vector<std::string> args = {"-local", Folder()};
    args.insert(args.end(), c.command.begin(), c.command.end());
    const Outcome failed = Console(args);
    EXPECT_EQ(failed.code, 1);
    EXPECT_TRUE(failed.out.empty()) << failed.out;
    EXPECT_THAT(failed.err, HasSubstr("tellwinctl: "));
    EXPECT_THAT(failed.err, HasSubstr(c.reported));
    server->Stop();
  }
}

// A server that was killed leaves its connection parameters behind.
TEST_F(ProgramTest, LocalModeAfterTheServerWasKilledSaysItIsNotRunning) {
  MakeDemo();
  const std::unique_ptr<Program> server = StartServer();
  ASSERT_TRUE(server->Running());
  server->Kill();
  ASSERT_TRUE(quillon::testing::Exists(Folder() + "/SrvConnParams"));
  const Outcome stale = Console({"-local", Folder(), "list", "domains"});
  EXPECT_EQ(stale.code, 1);
  EXPECT_THAT(stale.err, HasSubstr("The server is not running"));
  EXPECT_TRUE(stale.out.empty());
}

// A server that leaves only its connection parameters in its folder, without a certificate file:
// local mode trusts its certificate as remote mode would, and says how to accept it.
TEST_F(ProgramTest, LocalModeWithoutTheServersCertificateFileTrustsAsRemoteModeDoes) {
  MakeDemo();
  const std::unique_ptr<Program> server = StartServer();
  ASSERT_TRUE(server->Running());
  ASSERT_TRUE(std::filesystem::remove(Folder() + "/ControlCert.pem"));
  const ScopedEnv appdata("QUILLON_APPDATA", temp_.Path());

  const Outcome refused = Console({"-local", Folder(), "list", "domains"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_THAT(refused.err, HasSubstr("is not trusted"));
  EXPECT_THAT(refused.err, HasSubstr("--accept-new-server"));
  const Outcome trusted = Console({"-local", Folder(), "--accept-new-server", "list", "domains"});
  EXPECT_EQ(trusted.code, 0) << trusted.err;
  EXPECT_THAT(trusted.out, HasSubstr("example.com"));
  // Remembered from now on.
  const Outcome again = Console({"-local", Folder(), "list", "domains"});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.out, trusted.out);
}

}  // namespace
}  // namespace quillon::tellwinctl
