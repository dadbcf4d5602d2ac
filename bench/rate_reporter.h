#pragma once
// A console reporter that also keeps the items per second of each benchmark, so that a program
// can print the ratio of two of them after the run.
#include <benchmark/benchmark.h>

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

}  // namespace quillon::bench
