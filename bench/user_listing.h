#pragma once
// One listing of the bench domain's users as the console's users page makes it: the domain's
// users set walked, each user's name and full name read. Shared by the benchmarks that time it
// in different modes.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_folder.h"
#include "drivers/driver_registry.h"
#include "model/domain.h"
#include "model/registry_sets.h"
#include "model/user.h"

namespace quillon::bench {

// The bench domain's users, or nothing when they do not open.
inline TRefHolder<TUsers> OpenBenchUsers(TDrivers& drivers) {
  TRefHolder<TDomains> domains(OpenDomains(drivers));
  TRefHolder<TDomain> domain(domains ? domains->Find(kBenchDomain) : nullptr);
  return TRefHolder<TUsers>(domain ? domain->OpenUsers() : nullptr);
}

// Times whole listings; items are users. Skips with an error when the users do not open or fewer
// come than were built.
inline void TimeUserListings(benchmark::State& state, TDrivers* drivers) {
  if (drivers == nullptr) {
    state.SkipWithError("the console does not connect");
    return;
  }
  int64_t records = 0;
  for (auto _ : state) {
    TRefHolder<TUsers> users(OpenBenchUsers(*drivers));
    if (!users) {
      state.SkipWithError("the domain's users do not open");
      break;
    }
    int64_t count = 0;
    size_t text = 0;
    users->ForEach([&](TUser& user) {
      text += user.Name().size() + user.FullName().size();
      ++count;
      return true;
    });
    benchmark::DoNotOptimize(text);
    if (count < BenchUserCount()) {
      state.SkipWithError("fewer users than built");
      break;
    }
    records += count;
  }
  state.SetItemsProcessed(records);
}

}  // namespace quillon::bench
