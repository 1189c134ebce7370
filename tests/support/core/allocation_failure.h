// Trying an operation with each of its allocations failing in turn.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/memory_block.h"
#include "engine/core/stop_flag.h"

namespace loomcast {

/// More runs than any operation here needs: a sweep that gets this far fails rather than spins.
inline constexpr int kMostFailureRuns = 5000;

/// Calls `prepare()`, then `operation()` with its first allocation failing, then `check(result)`;
/// then all three with the second allocation failing, and so on until the operation gets all it
/// asks for. That last run is not checked. Returns how many runs met a failure.
int FailEachAllocation(auto prepare, auto operation, auto check) {
  for (int nth = 1; nth <= kMostFailureRuns; ++nth) {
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
  ADD_FAILURE() << "the operation still meets a failure after " << kMostFailureRuns << " runs";
  return kMostFailureRuns;
}

}  // namespace loomcast
