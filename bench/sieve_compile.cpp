// Sieve compiling: the example scripts of the compiler's tests (those it accepts), compiled with
// "tellwinctl compile-sieve SCRIPT -o OUT" as one process per script, against Debian's
// dovecot-sieve compiler "sievec -c CONFIG SCRIPT OUT", also one process per script, in the same
// run; CONFIG is a minimal configuration that only enables spamtest and virustest, which the
// installed defaults leave out. The counters give each one's scripts per second and the ratio
// ours / reference (above 1 means faster). SieveCompileInProcess is the rate of the compiler
// library itself.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "mailtools/sieve/sieve_script.h"
#include "testsupport/temp_folder.h"

extern char** environ;

namespace {

constexpr char kReference[] = "/usr/bin/sievec";
// How often each process benchmark iteration goes through the script set.
constexpr int kRounds = 3;

struct TScript {
  std::string path;
  std::string text;
};

// The example scripts that compile, in a fixed order.
std::vector<TScript> Scripts() {
  std::vector<TScript> scripts;
  for (const auto& entry : std::filesystem::directory_iterator(QUILLON_SIEVE_SCRIPTS)) {
    if (entry.path().extension() != ".sieve") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (quillon::sieve::CompileSieve(text.str()).ok)
      scripts.push_back({entry.path().string(), text.str()});
  }
  std::sort(scripts.begin(), scripts.end(),
            [](const TScript& a, const TScript& b) { return a.path < b.path; });
  return scripts;
}

using quillon::bench::RunProgram;

// A scratch folder for the compiled output, removed at exit.
void SieveCompileInProcess(benchmark::State& state) {
  const std::vector<TScript> scripts = Scripts();
  int64_t compiled = 0;
  for (auto _ : state) {
    for (const TScript& script : scripts) {
      const quillon::sieve::TSieveCompileResult result = quillon::sieve::CompileSieve(script.text);
      if (!result.ok) {
        state.SkipWithError("a script did not compile");
        return;
      }
      benchmark::DoNotOptimize(result.code.data());
      ++compiled;
    }
  }
  state.counters["scripts_per_s"] =
      benchmark::Counter(static_cast<double>(compiled), benchmark::Counter::kIsRate);
}

void SieveCompileProcesses(benchmark::State& state) {
  const std::vector<TScript> scripts = Scripts();
  if (scripts.empty()) {
    state.SkipWithError("no scripts");
    return;
  }
  const quillon::testing::TempFolder output("quillon-bench-sieve");
  const std::string ours_out = output / "out.bin";
  const std::string reference_out = output / "out.svbin";
  const std::string reference_config = output / "sievec.conf";
  std::ofstream(reference_config) << "plugin {\n  sieve_extensions = +spamtest +virustest\n}\n";
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{};
  Clock::duration reference{};
  int64_t compiled = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const Clock::time_point start = Clock::now();
      for (const TScript& script : scripts) {
        if (!RunProgram({QUILLON_TELLWINCTL, "compile-sieve", script.path, "-o", ours_out})) {
          state.SkipWithError("tellwinctl compile-sieve failed");
          return;
        }
      }
      const Clock::time_point middle = Clock::now();
      for (const TScript& script : scripts) {
        if (!RunProgram({kReference, "-c", reference_config, script.path, reference_out})) {
          state.SkipWithError("sievec failed (is dovecot-sieve installed and configured?)");
          return;
        }
      }
      ours += middle - start;
      reference += Clock::now() - middle;
      compiled += static_cast<int64_t>(scripts.size());
    }
  }
  const double ours_rate = compiled / std::chrono::duration<double>(ours).count();
  const double reference_rate = compiled / std::chrono::duration<double>(reference).count();
  state.counters["scripts"] = static_cast<double>(compiled);
  state.counters["ours_scripts_per_s"] = ours_rate;
  state.counters["sievec_scripts_per_s"] = reference_rate;
  state.counters["ratio_ours_over_sievec"] = ours_rate / reference_rate;
}

BENCHMARK(SieveCompileInProcess)->Unit(benchmark::kMicrosecond);
BENCHMARK(SieveCompileProcesses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
