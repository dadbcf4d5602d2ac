/*
 * Runs a real squid as an authenticating loopback proxy for one test. Missing() reports which
 * executables are absent so a test can skip rather than fail. The constructor writes squid.conf
 * and one password file per scheme into folder_, picks a free port, starts squid in the foreground
 * and waits until it listens. Stop() ends it, first gently and then by force, and the destructor
 * relies on it. Logs() gathers squid's own output and its two logs, so a failure can show why.
 */
#include "testsupport/squid_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "testsupport/child_process.h"
#include "testsupport/loopback_port.h"

namespace quillon::testing {
namespace {

namespace fs = std::filesystem;

// Needed only for the Basic scheme, whose password file is made by this program.
const char* kHtpasswd = "/usr/bin/htpasswd";

// The authenticator squid runs for a scheme, taken from the configured helper folder.
std::string Helper(SquidAuth auth) {
  return std::string(QUILLON_SQUID_HELPERS) +
         (auth == SquidAuth::Basic ? "/basic_ncsa_auth" : "/digest_file_auth");
}

std::string ReadFile(const fs::path& path) {
  return quillon::testing::ReadFile(path.string());
}

}  // namespace

// Checks with access(X_OK), so a file that exists but cannot be executed also counts as missing.
// For Basic with no squid and no htpasswd, the result is "<squid path>, /usr/bin/htpasswd". Digest
// adds no htpasswd, because its file is written directly.
std::string TSquidProxy::Missing(const std::vector<SquidAuth>& schemes) {
  std::string missing;
  auto need = [&missing](const std::string& path) {
    if (access(path.c_str(), X_OK) != 0) missing += (missing.empty() ? "" : ", ") + path;
  };
  need(QUILLON_SQUID_PROGRAM);
  for (const SquidAuth auth : schemes) {
    need(Helper(auth));
    if (auth == SquidAuth::Basic) need(kHtpasswd);
  }
  return missing;
}

TSquidProxy::TSquidProxy(const std::vector<SquidAuth>& schemes, const SquidAccount& account,
                         const std::string& realm) {
  const fs::path dir(folder_.Folder());
  // squid drops root rights to "nobody", which must write its logs here and read the passwords.
  chmod(dir.c_str(), 0777);
  // Only a root process gets cache_effective_user; otherwise squid keeps the test's own user.
  const bool root = geteuid() == 0;

  std::ostringstream conf;
  // The port is chosen before squid starts, because squid takes its port only from the
  // configuration.
  port_ = FreeLoopbackPort();
  conf << "http_port 127.0.0.1:" << port_ << "\n"
       << "pid_filename " << (dir / "squid.pid").string() << "\n"
       << "cache_log " << (dir / "cache.log").string() << "\n"
       << "access_log " << (dir / "access.log").string() << "\n"
       << "cache_store_log none\n"
       << "coredump_dir " << dir.string() << "\n"
       << "cache deny all\n"
       << "cache_mem 8 MB\n"
       << "visible_hostname quillon-test-proxy\n"
       << "shutdown_lifetime 0 seconds\n"
       << "pinger_enable off\n"
       << "max_filedescriptors 1024\n"
       << "dns_v4_first on\n"
       << "forwarded_for delete\n";
  if (root) conf << "cache_effective_user nobody\n";
  // Each scheme writes its auth_param lines in the order given, and that order is the order squid
  // offers the schemes.
  for (const SquidAuth auth : schemes) {
    if (auth == SquidAuth::Basic) {
      const std::string passwd = (dir / "basic.passwd").string();
      // -c creates the file and -b takes the password from the command line, so nothing prompts.
      if (RunProgram({kHtpasswd, "-b", "-c", passwd, account.user, account.password},
                     (dir / "htpasswd.log").string()) != 0) {
        throw std::runtime_error("htpasswd failed: " + ReadFile(dir / "htpasswd.log"));
      }
      // 0644 so that "nobody" can read the passwords after squid drops root.
      chmod(passwd.c_str(), 0644);
      conf << "auth_param basic program " << Helper(auth) << " " << passwd << "\n"
           << "auth_param basic children 1 startup=1 idle=1\n"
           << "auth_param basic realm " << realm << "\n";
    } else {
      const std::string passwd = (dir / "digest.passwd").string();
      // The digest helper reads plain "user:password" lines, so no tool is needed here.
      std::ofstream(passwd) << account.user << ":" << account.password << "\n";
      chmod(passwd.c_str(), 0644);
      conf << "auth_param digest program " << Helper(auth) << " " << passwd << "\n"
           << "auth_param digest children 1 startup=1 idle=1\n"
           << "auth_param digest realm " << realm << "\n"
           << "auth_param digest nonce_garbage_interval 5 minutes\n";
    }
  }
  // Every request must authenticate, and anything else is refused, so a test sees the challenge on
  // its first request.
  conf << "acl authenticated proxy_auth REQUIRED\n"
       << "http_access allow authenticated\n"
       << "http_access deny all\n";
  const std::string conf_path = (dir / "squid.conf").string();
  std::ofstream(conf_path) << conf.str();
  chmod(conf_path.c_str(), 0644);

  // -N keeps squid in the foreground, so pid_ is squid itself and Stop() can wait for it.
  pid_ = StartProgram({QUILLON_SQUID_PROGRAM, "-N", "-f", conf_path}, (dir / "squid.out").string());
  if (pid_ < 0) {
    throw std::runtime_error("cannot start squid");
  }
  // Stop() is called here because a constructor that throws never runs the destructor. The logs
  // are read first, for the exception text.
  if (!AwaitLoopbackListener(pid_, port_, std::chrono::seconds(15))) {
    const std::string logs = Logs();
    Stop();
    throw std::runtime_error("squid did not start:\n" + logs);
  }
}

TSquidProxy::~TSquidProxy() {
  Stop();
}

// Idempotent: pid_ becomes -1, so the destructor does nothing after an earlier Stop().
void TSquidProxy::Stop() {
  if (pid_ > 0) {
    // squid's orderly shutdown lingers for seconds; nothing of a test proxy needs saving, so a
    // short grace is followed by a kill. Its helpers end when their input pipe closes.
    kill(pid_, SIGTERM);
    // A 300 ms grace period, polled every 20 ms, so about 15 checks before SIGKILL.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid_, SIGKILL);
        // Blocking wait after SIGKILL, so no zombie is left behind.
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }
}

// squid.out comes first, because startup errors appear there before cache.log exists.
std::string TSquidProxy::Logs() const {
  const fs::path dir(folder_.Folder());
  return ReadFile(dir / "squid.out") + ReadFile(dir / "cache.log") + ReadFile(dir / "access.log");
}

}  // namespace quillon::testing
