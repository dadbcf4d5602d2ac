#pragma once
// The server program run as a child process on a server folder, for tests and benchmarks: started
// with "--port 0" unless told otherwise, its standard error kept in FOLDER.stderr, and killed at
// the end when still running.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace quillon {
class TRemoteDrivers;
}

namespace quillon::server {

class TServerProcess {
 public:
  // `extra` follows "--folder FOLDER"; "--no-port" there leaves out the "--port 0".
  TServerProcess(const std::string& program, const std::string& folder,
                 std::vector<std::string> extra = {});
  ~TServerProcess();
  TServerProcess(const TServerProcess&) = delete;
  TServerProcess& operator=(const TServerProcess&) = delete;

  // Waits until the server has written a local connection parameters file that parses. False when
  // the limit passed or the program ended first.
  bool WaitReady(std::chrono::milliseconds limit = std::chrono::seconds(30));
  // The control port its connection parameters name once WaitReady succeeded; 0 before.
  int Port() const { return port_; }
  bool Running();
  // Sends the signal and waits; the exit code, or -1 when the program was killed by a signal.
  int Stop(int signal_number = SIGTERM);
  int Wait();
  // What the program wrote to its standard error.
  std::string Output() const;
  const std::string& Folder() const { return folder_; }
  // A console connected to the running server in remote computer mode as `admin`, trusting the
  // server on first use (kept in `known_servers_file`). Nil when the connection or logon failed.
  std::unique_ptr<TRemoteDrivers> ConnectConsole(const std::string& known_servers_file,
                                                 const std::string& admin,
                                                 const std::string& password) const;

 private:
  void Reap(int status);

  std::string folder_;
  pid_t pid_ = -1;
  int exit_code_ = -1;
  int port_ = 0;
};

}  // namespace quillon::server
