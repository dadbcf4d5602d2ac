/*
 * Spawns the server program with fixed arguments in the given folder, its standard streams on
 * /dev/null and in a new session, then polls every 50 ms. It stops as soon as the program ends,
 * writes the local connection parameters file, or the limit passes. The file's write time is
 * compared with a time taken just before spawning, so a file left by an earlier run is not
 * mistaken for a fresh one. The result carries the pid, whether the start counts, and a message.
 */
#include "shell/server_start.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>
#include <vector>

#include "control/local_params.h"
#include "platform/error.h"

extern char** environ;

namespace quillon::shell {

namespace {

namespace fs = std::filesystem;

// A parameters file written since `since`: one left by an earlier run does not count.
bool WroteParameters(const std::string& folder, fs::file_time_type since) {
  std::error_code error;
  const fs::file_time_type written =
      fs::last_write_time(fs::path(folder) / kLocalConnParamsFile, error);
  // A missing or unreadable file counts as not written.
  return !error && written >= since;
}

}  // namespace

TServerStart StartServerProgram(const std::string& program, const std::string& folder,
                                std::chrono::milliseconds limit) {
  TServerStart result;
  const std::vector<std::string> args = {program, "/minimize", "/silent", "/runlocalsrv"};
  std::vector<char*> argv;
  // argv needs non-const pointers; the strings stay alive in `args` until the spawn is done.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The change of folder happens in the child before exec, so the server's relative paths resolve
  // in `folder`.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // The server writes its own log files; the console's terminal is not its place.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Order matters: fd 1 is opened on /dev/null first, then fd 2 is made a copy of it.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  // Taken before the spawn so a file written at once is still newer than this time.
  const fs::file_time_type before = fs::file_time_type::clock::now();
  // posix_spawn, unlike posix_spawnp, does not search PATH, so `program` must be a path.
  const int code = posix_spawn(&result.pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn gives its error as the return value rather than in errno.
  if (code != 0) {
    result.pid = -1;
    result.message =
        "Can't start the server program " + program + ": " + platform::SystemMessage(code);
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    // WNOHANG returns 0 while the child is still running, so the loop never blocks here.
    const pid_t ended = ::waitpid(result.pid, &status, WNOHANG);
    if (ended == result.pid) {
      result.message =
          "The server program " + program + " ended at once" +
          (WIFEXITED(status) ? " with exit status " + std::to_string(WEXITSTATUS(status))
                             : std::string(" by a signal")) +
          "; its log in " + folder + " tells why";
      return result;
    }
    // Either condition counts as a start; with the 10 s default the loop checks at most about 200
    // times.
    if (WroteParameters(folder, before) || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  result.started = true;
  result.message =
      "The server program " + program + " has started (process " + std::to_string(result.pid) + ")";
  return result;
}

}  // namespace quillon::shell
