// Speed requirements. Each one times our code against a reference and limits the ratio of the two,
// which, unlike a time, means the same on every machine.
//
//     BENCH(Sorting) {
//       const std::vector<int> input = ...;  // not timed
//       Compare("sort / std::sort", 1.0, [&] { KeepResult(Ours(input)); }, [&] { ... });
//     }
//
// Every `bench/<name>_bench.cpp` becomes the program `<name>_bench`; `make bench` runs them all.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <concepts>
#include <functional>
#include <string_view>
#include <utility>

namespace loomcast::bench {

using Seconds = std::chrono::duration<double>;

inline constexpr Seconds kFrameAt60Hz{1.0 / 60};

/// Something to time, which should take a tenth of a millisecond or more. It runs many times.
struct Work {
  template <std::invocable Run>
  Work(Run timed) : run(std::move(timed)) {}

  /// `untimed` prepares each run.
  Work(std::function<void()> untimed, std::function<void()> timed)
      : prepare(std::move(untimed)), run(std::move(timed)) {}

  std::function<void()> prepare = [] {};
  std::function<void()> run;
};

inline constexpr Seconds kMinimumDuration{1.0};

/// Requires that `ours` takes at most `limit` times as long as `reference`. The two take turns, and
/// the best time of each counts, so that other load on the machine favours neither. A longer
/// `duration` gives the best times more chances on a busy machine.
void Compare(std::string_view name, double limit, const Work& ours, const Work& reference,
             Seconds duration = kMinimumDuration);

/// Requires that `ours` takes at most `limit` times `budget`.
void Compare(std::string_view name, double limit, const Work& ours, Seconds budget);

/// The best time of `work`, run as often as a comparison runs it: for a reference that is timed
/// elsewhere, such as in another process.
Seconds BestTime(const Work& work);

/// Ends the program when the work being timed went wrong: a failure is no measure of speed.
void Require(bool condition, std::string_view what);

/// Keeps the compiler from discarding the computation of `value`.
template <typename T>
void KeepResult(const T& value) {
  benchmark::DoNotOptimize(value);
}

bool Register(std::string_view name, void (*body)());

}  // namespace loomcast::bench

/// Defines a function for the program to run. Use it inside `namespace loomcast::bench`.
#define BENCH(name)                                        \
  static void name##Bench();                               \
  [[maybe_unused]] static const bool k##name##Registered = \
      ::loomcast::bench::Register(#name, name##Bench);     \
  static void name##Bench()
