// Runs independent cases on a few threads; each case's result goes to its own
// slot, so the callers need no locks.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace zelq::testing {

// Two: what a CI machine has, and a fair share of a shared one.
inline constexpr unsigned kWorkers = 2;

template <typename Result, typename Case, typename Body>
std::vector<Result> RunInParallel(const std::vector<Case>& cases, Body body) {
  std::vector<Result> results(cases.size());
  std::atomic<std::size_t> next = 0;
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      for (std::size_t i; (i = next++) < cases.size();) results[i] = body(cases[i]);
    });
  }
  for (auto& worker : workers) worker.join();
  return results;
}

}  // namespace zelq::testing
