/*
 * Uses the ticks of the monotonic steady clock as counts and inverts its period for the frequency.
 */
#include "platform/clock.h"

#include <chrono>

namespace loomcast {

using Clock = std::chrono::steady_clock;

std::optional<int64_t> GetCounterFrequency() { return Clock::period::den / Clock::period::num; }

int64_t ReadCounter() { return Clock::now().time_since_epoch().count(); }

}  // namespace loomcast
