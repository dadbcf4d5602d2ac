#pragma once
// The failures of a console command, with the exit status each one gives.

#include <stdexcept>
#include <string>

namespace quillon::tellwinctl {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// As a shell reports a program ended by SIGINT.
inline constexpr int kExitInterrupted = 130;

// A command that could not be carried out: the server refused, a record is missing.
class TCommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command line that names no valid command; the program points at --help.
class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The administrator pressed Ctrl-C; the work done so far stands.
class TInterrupted : public std::runtime_error {
 public:
  TInterrupted() : std::runtime_error("Interrupted") {}
};

}  // namespace quillon::tellwinctl
