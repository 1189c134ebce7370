// Picture rows in one zero-filled block, for a filter image file that holds its picture itself.
#pragma once

#include <cstdint>

#include "engine/core/memory_block.h"
#include "engine/core/vector.h"
#include "engine/image/surface.h"

namespace loomcast {

class GlobalPixelBuffer {
 public:
  /// `stride` bytes a row, `rows` rows, all zero. The buffer is not valid when the block cannot
  /// be had.
  GlobalPixelBuffer(uint32_t stride, uint32_t rows, int32_t value);

  bool IsValid() const { return valid_; }
  uint32_t Stride() const { return stride_; }
  uint32_t RowCount() const { return rows_; }

  /// The picture's size in pixels, which its owner sets.
  PixelSize Size() const { return size_; }
  void SetWidth(int32_t width) { size_.width = width; }
  void SetHeight(int32_t height) { size_.height = height; }

  /// The byte of pixel (x, y); null when the buffer is not valid or the byte lies outside it.
  uint8_t* PixelAddress(uint32_t x, uint32_t y);

  int32_t Word() const { return word_; }
  void SetWord(int32_t word) { word_ = word; }
  int32_t Value() const { return value_; }

  /// Two points that the owner places; (-1, -1) until it does.
  Vec2 FirstPoint() const { return first_; }
  Vec2 SecondPoint() const { return second_; }
  void SetFirstPoint(double x, double y) { first_ = {float(x), float(y)}; }
  void SetSecondPoint(double x, double y) { second_ = {float(x), float(y)}; }

 private:
  MemoryBlock block_;
  bool valid_ = false;
  uint32_t stride_;
  uint32_t rows_;
  PixelSize size_;
  int32_t word_ = 0;
  int32_t value_;
  Vec2 first_{-1, -1};
  Vec2 second_{-1, -1};
};

}  // namespace loomcast
