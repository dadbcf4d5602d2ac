#pragma once
// Runs a console command line that needs no server and keeps what it wrote.

#include <sstream>
#include <string>
#include <vector>

#include "tools/tellwinctl/console.h"

namespace quillon::tellwinctl {

struct TRun {
  int code = -1;
  std::string out;
  std::string err;
};

inline TRun Console(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  TConsoleIo io;
  io.out = &out;
  io.err = &err;
  TRun run;
  run.code = RunConsole(args, io);
  run.out = out.str();
  run.err = err.str();
  return run;
}

}  // namespace quillon::tellwinctl
