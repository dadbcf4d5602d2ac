#pragma once
// The start of the server program at the end of the start-up path: the program "QuillonM" from
// the console's folder, in the working folder, with "/minimize /silent /runlocalsrv". It runs on
// after the console ends, in a session of its own.

#include <sys/types.h>
#include <chrono>
#include <string>

namespace quillon::shell {

inline constexpr char kServerProgramName[] = "QuillonM";

struct TServerStart {
  bool started = false;
  pid_t pid = -1;
  // What happened, in words for the administrator.
  std::string message;
};

// Starts the program in `folder` and watches it for at most `limit`: it has started once it has
// written its connection parameters into the folder, or when it is still running at the end of
// the limit; it failed when it could not be run or ended first (with its exit status).
TServerStart StartServerProgram(const std::string& program, const std::string& folder,
                                std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace quillon::shell
