#pragma once

#include <cstdint>

namespace loomcast {

/// The rows of a device-independent bitmap are padded to whole 32-bit words.
constexpr int64_t DibStride(int64_t width, int bitCount) {
  return (width * bitCount + 31) / 32 * 4;
}

}  // namespace loomcast
