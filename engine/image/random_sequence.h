// The engine's pseudo-random numbers: the same sequence on every build, and none of the host's.
#pragma once

#include <cstdint>

namespace loomcast {

class RandomSequence {
 public:
  constexpr RandomSequence() = default;
  constexpr explicit RandomSequence(uint32_t seed) : state_(seed) {}

  /// 0 to 32767.
  constexpr uint32_t Next() {
    state_ = state_ * 214013u + 2531011u;
    return state_ >> 16 & 0x7FFF;
  }

 private:
  uint32_t state_ = 1;
};

}  // namespace loomcast
