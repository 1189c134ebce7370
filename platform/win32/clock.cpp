/*
 * Reads the system's performance counter; the difference of two readings divided by the frequency
 * gives seconds.
 */
#include "platform/clock.h"

#include <windows.h>

namespace loomcast {

std::optional<int64_t> GetCounterFrequency() {
  LARGE_INTEGER frequency;
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return std::nullopt;
  return frequency.QuadPart;
}

int64_t ReadCounter() {
  LARGE_INTEGER count{};
  QueryPerformanceCounter(&count);
  return count.QuadPart;
}

}  // namespace loomcast
