#pragma once
// Forked children and byte channels between them and the test, for tests of what processes share;
// and programs run beside a test with their output in a log file.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace quillon::testing {

// A one-way channel of single bytes between a parent and a forked child.
class Pipe {
 public:
  Pipe() {
    if (pipe(fds_) != 0) std::abort();
  }
  ~Pipe() {
    CloseReader();
    CloseWriter();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  void Send(char c) {
    if (write(fds_[1], &c, 1) != 1) std::abort();
  }
  // The next byte, or 0 once every writer has closed its end.
  char Receive() {
    char c = 0;
    return read(fds_[0], &c, 1) == 1 ? c : 0;
  }
  void CloseReader() { Close(fds_[0]); }
  void CloseWriter() { Close(fds_[1]); }

 private:
  static void Close(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int fds_[2] = {-1, -1};
};

// Runs body (returning an exit code) in a child process; exceptions give exit code 99.
template <typename Body>
pid_t Spawn(Body body) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int code = 99;
  try {
    code = body();
  } catch (...) {
    // The child's edge: whatever it throws becomes its exit code.
  }
  _exit(code);
}

// The child's exit code, or -1 when it did not exit normally.
inline int WaitFor(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the program args[0] (looked up on PATH when the name has no "/") with the arguments, no
// shell between; its input is /dev/null, its output and errors are appended to the file log.
// Returns its pid, or -1 when it cannot be started.
pid_t StartProgram(const std::vector<std::string>& args, const std::string& log);

// StartProgram, then waits for the program: its exit code, or -1 when it did not start or did not
// exit normally.
int RunProgram(const std::vector<std::string>& args, const std::string& log);

}  // namespace quillon::testing
