/*
 * Spawns the server program as a child, appends its standard error to FOLDER.stderr and tracks it
 * by pid until it is reaped. WaitReady polls for the local connection parameters file to learn the
 * port, which ConnectConsole then uses to log on over loopback. Reap sets pid_ to -1, so Running,
 * Stop, Wait and the destructor each act on the process only while it has not been reaped. The
 * destructor kills a child that is still running.
 */
#include "standins/server/server_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include "control/local_params.h"
#include "control/remote_connect.h"

extern char** environ;

namespace quillon::server {

TServerProcess::TServerProcess(const std::string& program, const std::string& folder,
                               std::vector<std::string> extra)
    : folder_(folder) {
  // "--port 0" is added unless "--port" or "--no-port" is among the extras. "--no-port" itself is
  // never passed on.
  std::vector<std::string> args = {program, "--folder", folder};
  if (std::find(extra.begin(), extra.end(), "--port") == extra.end() &&
      std::find(extra.begin(), extra.end(), "--no-port") == extra.end()) {
    args.insert(args.end(), {"--port", "0"});
  }
  for (std::string& arg : extra) {
    if (arg != "--no-port") args.push_back(std::move(arg));
  }
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay unchanged until posix_spawn has run.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string output = folder + ".stderr";
  // The child's descriptor 2 is opened in append mode, so the output of earlier runs on the same
  // folder is kept.
  posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  // On failure pid_ is set to -1, so the object behaves as if the program had already ended.
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

TServerProcess::~TServerProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool TServerProcess::WaitReady(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end && Running()) {
    TLocalConnParams params;
    std::string error;
    // A file that is not there yet fails to read, and the loop tries again after 20 ms until the
    // limit passes or the child exits.
    if (ReadLocalConnParams(params, error, folder_ + "/" + kLocalConnParamsFile)) {
      port_ = params.port;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool TServerProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // With WNOHANG, waitpid returns the child's pid only when it has ended, and then the child is
  // reaped here.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    Reap(status);
    return false;
  }
  return true;
}

int TServerProcess::Stop(int signal_number) {
  if (pid_ > 0) ::kill(pid_, signal_number);
  return Wait();
}

int TServerProcess::Wait() {
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    Reap(status);
  }
  return exit_code_;
}

std::string TServerProcess::Output() const {
  std::ifstream file(folder_ + ".stderr", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void TServerProcess::Reap(int status) {
  pid_ = -1;
  // A child ended by a signal, such as the destructor's SIGKILL, gives -1.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::unique_ptr<TRemoteDrivers> TServerProcess::ConnectConsole(
    const std::string& known_servers_file, const std::string& admin,
    const std::string& password) const {
  TrustSettings settings;
  settings.known_servers_file = known_servers_file;
  auto drivers = std::make_unique<TRemoteDrivers>(settings, TServerTrust::AcceptNewServers());
  // A zero port means WaitReady has not succeeded, so no connection is tried.
  if (port_ == 0 || !drivers->ConnectRemote(false, "127.0.0.1", password, admin, port_))
    return nullptr;
  return drivers;
}

}  // namespace quillon::server
