// The access rules tester over lists of 10,000 wildcard patterns (a host black list and an
// address black list), against PCRE2 matching the same compiled expressions directly. Both test
// a host name and a sender that match no pattern, so every expression is tried.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/rate_reporter.h"
#include "rules/tester.h"

namespace {

// Each black list gets this many entries.
constexpr int kPatterns = 10000;
constexpr int32_t kWildcards = INT32_MIN;

// The host ends in .net and each pattern in .example, so no entry matches (for example,
// "mx?.relay00042.example" fails on the suffix).
const quillon::rules::TTestInput kInput{"", "mx7.mail.example.net", false,
                                        "someone@mail.example.net", ""};

// The format receives i twice. For i = 42 the host format gives
// "*.host00042.example;mx?.relay00042.example": one entry holding two patterns. A format with a
// single %05d ignores the second argument, and every text fits in 64 bytes.
std::vector<std::string> Patterns(const char* format) {
  std::vector<std::string> patterns;
  char text[64];
  for (int i = 0; i < kPatterns; ++i) {
    std::snprintf(text, sizeof text, format, i, i);
    patterns.emplace_back(text);
  }
  return patterns;
}

// Set once by Prepare to point at a static config, which lives until exit. Both benchmarks
// dereference it, so Prepare must run first.
quillon::rules::TRulesConfig* config = nullptr;

void Prepare() {
  static quillon::rules::TRulesConfig prepared;
  for (const std::string& p : Patterns("*.host%05d.example;mx?.relay%05d.example"))
    prepared.host_black.push_back({p, kWildcards, 0});
  for (const std::string& p : Patterns("*@sender%05d.example"))
    prepared.address_black.push_back({p, kWildcards, 0});
  config = &prepared;
}

void Tester(benchmark::State& state) {
  // The tester is built outside the timed loop. Construction problems throw, so a broken config
  // cannot produce a timing.
  const quillon::rules::TRulesTester tester(*config, {});
  if (!tester.Problems().empty()) throw std::runtime_error(tester.Problems().front());
  for (auto _ : state) {
    quillon::rules::TTestResult result = tester.Test(kInput);
    benchmark::DoNotOptimize(result.levels);
  }
  // One item per iteration, so the reported rate is tests per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The expressions the tester compiles, matched in a plain loop with one match data block.
void DirectPcre2(benchmark::State& state) {
  const auto compile = [](const std::vector<quillon::rules::TRuleEntry>& entries) {
    std::vector<pcre2_code*> codes;
    for (const auto& entry : entries) {
      const std::string expression = quillon::rules::WildcardToExpression(entry.pattern);
      int error = 0;
      PCRE2_SIZE offset = 0;
      // Each pattern is turned into an expression by the tester's own conversion and compiled
      // caseless, so both benchmarks match the same expressions.
      codes.push_back(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()),
                                    expression.size(), PCRE2_CASELESS, &error, &offset, nullptr));
    }
    return codes;
  };
  const std::vector<pcre2_code*> hosts = compile(config->host_black);
  const std::vector<pcre2_code*> senders = compile(config->address_black);
  // A single match-data block with one pair is reused for every match.
  pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
  const auto count = [&](const std::vector<pcre2_code*>& codes, const std::string& text) {
    int matches = 0;
    for (pcre2_code* code : codes) {
      matches += pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                             data, nullptr) >= 0;
    }
    return matches;
  };
  for (auto _ : state) {
    int matches = count(hosts, kInput.host) + count(senders, kInput.mail_from);
    benchmark::DoNotOptimize(matches);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  // The match data and the compiled codes are freed only after timing ends.
  pcre2_match_data_free(data);
  for (pcre2_code* code : hosts) pcre2_code_free(code);
  for (pcre2_code* code : senders) pcre2_code_free(code);
}

BENCHMARK(Tester)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectPcre2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillon::bench::RunWithRatio(
      argc, argv, Prepare,
      {"tests/s", "Tester", "tester", "DirectPcre2", "direct PCRE2", " (target: 0.67 or more)"});
}
