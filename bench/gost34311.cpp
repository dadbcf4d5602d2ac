// GOST 34.311 on 1 MiB: our hash (the plug-in's TaGOST34311 over the curve and hash library)
// against rhash's C implementation, "rhash --gost94" (the same test parameter table), run as a
// whole process on a file of the same bytes. RhashEmptyFile is the same process on an empty file:
// its start-up cost, which the 1 MiB figure includes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ackseal/asn1/algorithm.h"
#include "ackseal/gostcrypto/gost34311.h"
#include "bench/bench_input.h"

extern char** environ;

namespace {

constexpr size_t kSize = 1 << 20;

std::vector<uint8_t> Input() {
  return quillon::bench::PseudoRandomBytes(kSize, 34311);
}

void Gost34311Ours(benchmark::State& state) {
  if (std::getenv("QUILLON_LIB4145") == nullptr) setenv("QUILLON_LIB4145", QUILLON_LIB4145_PATH, 1);
  const std::vector<uint8_t> data = Input();
  quillon::ackseal::TaGOST34311 hash;
  quillon::ackseal::ByteBuffer digest;
  for (auto _ : state) {
    if (!hash.HashInit() || !hash.HashUpdate(data) || !hash.HashFinal(digest)) {
      state.SkipWithError("hash failed");
      break;
    }
    benchmark::DoNotOptimize(digest.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

// A file of the benchmark's bytes (or empty), removed at exit.
class InputFile {
 public:
  explicit InputFile(bool empty) {
    char name[] = "/tmp/quillon-bench-gost34311-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    path_ = name;
    const std::vector<uint8_t> data = empty ? std::vector<uint8_t>() : Input();
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = write(fd, data.data() + done, data.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
    if (done != data.size()) path_.clear();
  }
  ~InputFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs "rhash --gost94 path" with its output discarded; false unless it exits with 0.
bool RunRhash(const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string arg0 = "rhash", arg1 = "--gost94", arg2 = path;
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "rhash", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void RhashProcess(benchmark::State& state, bool empty) {
  const InputFile file(empty);
  if (file.path().empty()) {
    state.SkipWithError("cannot write the input file");
    return;
  }
  for (auto _ : state) {
    if (!RunRhash(file.path())) {
      state.SkipWithError("rhash --gost94 did not run (is rhash installed?)");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (empty ? 0 : kSize)));
}

void RhashGost94(benchmark::State& state) {
  RhashProcess(state, false);
}
void RhashEmptyFile(benchmark::State& state) {
  RhashProcess(state, true);
}

BENCHMARK(Gost34311Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RhashGost94)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RhashEmptyFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
