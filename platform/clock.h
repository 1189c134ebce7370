// The high-resolution counter that times playback.
#pragma once

#include <cstdint>
#include <optional>

namespace loomcast {

/// Counts per second; nothing on a machine without such a counter.
[[nodiscard]] std::optional<int64_t> GetCounterFrequency();
/// Counts since some moment in the past. Never runs backwards.
[[nodiscard]] int64_t ReadCounter();

}  // namespace loomcast
