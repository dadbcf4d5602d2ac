// QuillonM: the stand-in mail server's control port, run in the foreground until SIGTERM or
// SIGINT.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <pthread.h>

#include "server_program.h"

int main(int argc, char** argv) {
  using namespace quillon::server;
  TServerSettings settings;
  std::string error;
  const std::vector<std::string> args(argv + 1, argv + argc);
  switch (ParseCommandLine(args, std::getenv(kFaultsVariable), settings, error)) {
    case CommandLineResult::kHelp:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case CommandLineResult::kError:
      std::fprintf(stderr, "QuillonM: %s\nTry 'QuillonM --help'.\n", error.c_str());
      return 2;
    case CommandLineResult::kRun:
      break;
  }

  // The stop signals are taken by sigwait below; every thread the server starts inherits the
  // mask, so none of them is interrupted by one.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A console that goes away while a reply is written must not end the server.
  std::signal(SIGPIPE, SIG_IGN);

  return RunServer(settings, [&stop_signals] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
  });
}
