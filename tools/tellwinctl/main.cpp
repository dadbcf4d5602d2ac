// tellwinctl: the command-line console of the mail server. This file supplies the terminal:
// arguments, Ctrl-C, prompts without echo, the environment.

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/tellwinctl/console.h"

namespace {

using namespace quillon::tellwinctl;

std::atomic<bool> interrupted{false};

// The first Ctrl-C asks the console to stop at the next record; a second one ends the program.
void OnInterrupt(int) {
  interrupted.store(true);
  ::signal(SIGINT, SIG_DFL);
}

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
}

// One line from the descriptor, waiting in slices so that Ctrl-C is noticed; nothing at the end of
// input or on Ctrl-C. The line ends at LF; a CR before it is dropped.
std::optional<std::string> ReadLine(int fd) {
  std::string line;
  for (;;) {
    if (interrupted.load()) return std::nullopt;
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, 200);
    if (polled < 0 && errno != EINTR) return std::nullopt;
    if (polled <= 0) continue;
    char c = 0;
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// On a terminal: the prompt on stderr and the line read with echo off. Otherwise one line of
// standard input, so that a secret can be piped in.
std::optional<std::string> ReadSecret(const std::string& prompt) {
  if (!::isatty(STDIN_FILENO)) return ReadLine(STDIN_FILENO);
  std::cerr << prompt << std::flush;
  termios saved{};
  const bool have_terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (have_terminal) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::optional<std::string> line = ReadLine(STDIN_FILENO);
  if (have_terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  std::cerr << '\n';
  return line;
}

// Only an administrator at a terminal can answer.
bool Confirm(const std::string& question) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO)) return false;
  std::cerr << question << " [y/N] " << std::flush;
  const std::optional<std::string> answer = ReadLine(STDIN_FILENO);
  return answer && (*answer == "y" || *answer == "Y" || *answer == "yes" || *answer == "YES");
}

}  // namespace

int main(int argc, char** argv) {
  InstallInterruptHandler();
  TConsoleIo io;
  io.out = &std::cout;
  io.err = &std::cerr;
  io.read_secret = ReadSecret;
  io.confirm = Confirm;
  io.getenv = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  io.cancel = &interrupted;
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunConsole(args, io);
}
