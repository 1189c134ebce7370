// How the scene's tables grow: ahead of need, up to a limit, and only while memory is plentiful.

#pragma once

#include <algorithm>
#include <cstddef>

#include "engine/core/memory_block.h"
#include "engine/core/record_pool.h"
#include "platform/virtual_memory.h"

namespace loomcast {

/// Whether so many pages of memory are free, with some to spare.
[[nodiscard]] inline bool CheckFreeMemoryPages(size_t pages) {
  constexpr size_t kSparePages = 16;
  return GetAvailableMemory() / kPageSize >= pages + kSparePages;
}

/// Makes room for `extra` more records, in whole steps. False when they would pass the limit or
/// memory is short.
template <typename Record>
[[nodiscard]] bool ReserveInSteps(RecordPool<Record>& pool, size_t extra, size_t step,
                                  size_t limit) {
  if (extra > limit - pool.size()) return false;
  const size_t needed = pool.size() + extra;
  if (needed <= pool.Capacity()) return true;
  const size_t steps = (needed - pool.Capacity() + step - 1) / step;
  if (step > 1 && !CheckFreeMemoryPages(steps)) return false;
  return pool.Reserve(std::min(pool.Capacity() + steps * step, limit));
}

}  // namespace loomcast
