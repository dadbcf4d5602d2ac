#pragma once
// A console reporter that also keeps the items per second of each benchmark, so that a program
// can print the ratio of two of them after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quillon::bench {

class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) rates_[run.run_name.function_name] = rate->second.value;
    }
  }
  // Items per second of the benchmark function of that name; 0 when it did not run.
  double Rate(const std::string& function_name) const {
    auto found = rates_.find(function_name);
    return found == rates_.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> rates_;
};

// The main() of a benchmark that compares two of its functions: runs `prepare` (what must exist
// before anything is timed; an exception ends the program with its text), then every benchmark,
// then prints "UNIT: FIRST_LABEL r1, SECOND_LABEL r2; FIRST_LABEL / SECOND_LABEL = r1/r2" and
// `note` when both ran (RunWithRatios: one such line for each pair).
struct RatioLine {
  const char* unit;
  const char* first_function;
  const char* first_label;
  const char* second_function;
  const char* second_label;
  const char* note = "";
};

inline int RunWithRatios(int argc, char** argv, const std::function<void()>& prepare,
                         const std::vector<RatioLine>& lines) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    prepare();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "can't prepare the benchmark: %s\n", error.what());
    return 1;
  }
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const RatioLine& line : lines) {
    const double first = reporter.Rate(line.first_function);
    const double second = reporter.Rate(line.second_function);
    if (first > 0 && second > 0) {
      std::printf("%s: %s %.0f, %s %.0f; %s / %s = %.2f%s\n", line.unit, line.first_label, first,
                  line.second_label, second, line.first_label, line.second_label, first / second,
                  line.note);
    }
  }
  benchmark::Shutdown();
  return 0;
}

inline int RunWithRatio(int argc, char** argv, const std::function<void()>& prepare,
                        const RatioLine& line) {
  return RunWithRatios(argc, argv, prepare, {line});
}

}  // namespace quillon::bench
