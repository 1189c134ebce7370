// Trying an operation with each of its allocations failing in turn.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/memory_block.h"
#include "engine/core/stop_flag.h"

namespace loomcast {

/// More runs than any sweep of failures in these tests needs: one that comes this far would never
/// end, as each run meets another failure.
inline constexpr int kMaxFailureRuns = 5'000;

/// Calls `prepare()`, then `operation()` with its first allocation failing, then `check(result)`;
/// then all three with the second allocation failing, and so on until the operation gets all it
/// asks for. That last run is not checked. Returns how many runs met a failure; a sweep that
/// reaches `kMaxFailureRuns` fails the test.
int FailEachAllocation(auto prepare, auto operation, auto check) {
  for (int nth = 1;; ++nth) {
    if (nth > kMaxFailureRuns) {
      ADD_FAILURE() << "every one of " << kMaxFailureRuns << " runs met a failure";
      return kMaxFailureRuns;
    }
    EngineStopFlag::Clear();
    prepare();
    bool failed = false;
    const auto result = [&] {
      const ScopedAllocationFailure failure(nth);
      const auto outcome = operation();
      failed = failure.HasFailed();
      return outcome;
    }();
    EngineStopFlag::Clear();
    if (!failed) return nth - 1;
    check(result);
  }
}

}  // namespace loomcast
