// The processor's cache line, the unit in which memory reaches the cache.
#pragma once

#include <cstddef>

namespace loomcast {

/// In bytes, on every processor that the engine runs on.
inline constexpr size_t kCacheLineSize = 64;

}  // namespace loomcast
