// Shows that work does not recurse over its input.
#pragma once

#include <cstddef>
#include <functional>

namespace loomcast {

inline constexpr size_t kSmallStackBytes = 256 * 1024;

/// Runs `work` on a thread with a small stack, and waits for it. An overflow ends the program.
void RunOnSmallStack(std::function<void()> work);

}  // namespace loomcast
