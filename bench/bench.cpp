// Usage: <name>_bench [--table FILE] [BENCH_NAME | PART_OF_ONE | --list]
// Prints one row for each comparison, appends the rows to FILE as tab-separated values, and fails
// when a ratio is over its limit. `--list` prints the names of the benches instead.
#include "bench/bench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace loomcast::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMinimumRounds = 5;

struct Bench {
  std::string_view name;
  void (*body)();
};

struct Session {
  std::vector<Bench> benches;
  std::ofstream table;
  bool withinLimits = true;
};

Session& TheSession() {
  static Session session;
  return session;
}

Seconds TimeOnce(const Work& work) {
  work.prepare();
  const auto start = Clock::now();
  work.run();
  return Clock::now() - start;
}

/// The best time of each piece of work, run in turns for at least `duration`.
std::vector<Seconds> BestTimes(const std::vector<const Work*>& works,
                               Seconds duration = kMinimumDuration) {
  std::vector<Seconds> best(works.size(), Seconds::max());
  const auto start = Clock::now();
  for (int round = 0; round < kMinimumRounds || Clock::now() - start < duration; ++round) {
    for (size_t i = 0; i < works.size(); ++i) best[i] = std::min(best[i], TimeOnce(*works[i]));
  }
  return best;
}

void Report(std::string_view name, double limit, Seconds ours, Seconds reference) {
  const double oursMs = ours.count() * 1000;
  const double referenceMs = reference.count() * 1000;
  const double ratio = ours / reference;
  const bool withinLimit = ratio <= limit;
  std::printf("%-68s %10.3f %12.3f %7.2f %7.2f%s\n", std::string(name).c_str(), oursMs, referenceMs,
              ratio, limit, withinLimit ? "" : "  OVER");
  std::fflush(stdout);

  Session& session = TheSession();
  session.table << name << '\t' << oursMs << '\t' << referenceMs << '\t' << ratio << '\t' << limit
                << '\n';
  session.withinLimits &= withinLimit;
}

int Run(std::span<char*> arguments) {
  Session& session = TheSession();
  if (arguments.size() >= 2 && std::string_view(arguments[0]) == "--table") {
    session.table.open(arguments[1], std::ios::app);
    Require(session.table.is_open(), "opening the table");
    arguments = arguments.subspan(2);
  }
  const std::string_view wanted = arguments.empty() ? "" : arguments[0];
  if (wanted == "--list") {
    for (const Bench& bench : session.benches) std::printf("%s\n", std::string(bench.name).c_str());
    return EXIT_SUCCESS;
  }
  // A whole name chooses that bench alone; a part of one, every bench whose name has it.
  const bool isWholeName = std::ranges::any_of(
      session.benches, [&](const Bench& bench) { return bench.name == wanted; });
  for (const Bench& bench : session.benches) {
    if (isWholeName ? bench.name == wanted : bench.name.find(wanted) != std::string_view::npos) {
      bench.body();
    }
  }
  return session.withinLimits ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

void Compare(std::string_view name, double limit, const Work& ours, const Work& reference,
             Seconds duration) {
  const std::vector<Seconds> best = BestTimes({&ours, &reference}, duration);
  Report(name, limit, best[0], best[1]);
}

void Compare(std::string_view name, double limit, const Work& ours, Seconds budget) {
  Report(name, limit, BestTime(ours), budget);
}

Seconds BestTime(const Work& work) { return BestTimes({&work})[0]; }

void Require(bool condition, std::string_view what) {
  if (condition) return;
  std::fprintf(stderr, "Failed: %s\n", std::string(what).c_str());
  std::abort();
}

bool Register(std::string_view name, void (*body)()) {
  TheSession().benches.push_back({name, body});
  return true;
}

}  // namespace loomcast::bench

int main(int count, char** arguments) {
  return loomcast::bench::Run(std::span(arguments, count).subspan(1));
}
