/*
 * Allocates stride times rows bytes and turns a pixel position into a checked address.
 */
#include "filters/global_pixel_buffer.h"

namespace loomcast {

GlobalPixelBuffer::GlobalPixelBuffer(uint32_t stride, uint32_t rows, int32_t value)
    : stride_(stride), rows_(rows), value_(value) {
  valid_ = block_.Allocate(uint64_t{stride} * rows);
}

uint8_t* GlobalPixelBuffer::PixelAddress(uint32_t x, uint32_t y) {
  // Widened to 64 bits before multiplying, so large positions cannot wrap.
  const uint64_t offset = uint64_t{y} * stride_ + x;
  if (!valid_ || !block_.Contains(offset, 1)) return nullptr;
  return block_.Data() + offset;
}

}  // namespace loomcast
