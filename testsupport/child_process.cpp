/*
 * Starts outside programs through posix_spawnp and, in RunProgram, waits for them, turning a
 * failed start or an abnormal end into -1.
 */
#include "testsupport/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>

extern char** environ;

namespace quillon::testing {

pid_t StartProgram(const std::vector<std::string>& args, const std::string& log) {
  std::vector<char*> argv;
  // The pointers borrow the strings of args, which stay alive until posix_spawnp returns.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Descriptor 1 is opened first, so that the dup2 sends errors to the same log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int RunProgram(const std::vector<std::string>& args, const std::string& log) {
  const pid_t pid = StartProgram(args, log);
  if (pid < 0) return -1;
  int status = 0;
  // A wait interrupted by a signal is retried; any other failure gives -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quillon::testing
