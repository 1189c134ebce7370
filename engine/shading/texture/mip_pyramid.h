// The mip pyramid of a texture picture: its pre-reduced copies, each level half the width and half
// the height of the one above, kept in the picture's texture cache from frame to frame.
//
// The block is a 48-byte header (the byte offsets of levels 1, 2, ... as little-endian i32, then
// the level count at byte 44) followed by the levels, rows packed, in the picture's own row order
// (buffer row 0 first). Level L is (width >> L) x (height >> L) pixels: one grey byte per pixel for
// a grey picture, else the bytes B, G, R, A. Level 0 is the picture itself and is not stored. The
// last level counted may hold no pixels (a level above it one pixel wide or high).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace loomcast {

class ImageBase;

inline constexpr int kMipHeaderLevels = 11;
inline constexpr size_t kMipHeaderBytes = 48;
/// The most pixels a picture may have: 1024 x 1024 fills all 11 header slots.
inline constexpr int64_t kMaxMipPicturePixels = 0x100000;

enum class MipStatus {
  Built,
  TooManyPixels,
  /// Wider than the frame's line buffers.
  TooWide,
  /// Neither grey, 8-bit indexed nor 32-bit: 16- and 24-bit pictures are sampled directly.
  UnsupportedFormat,
  NoPixels,
};

/// Builds the pyramid into `block`, which is reallocated only when its size is wrong. A failure
/// leaves the block unusable; the caller drops it and samples the picture itself.
[[nodiscard]] MipStatus BuildMipPyramid(ImageBase& picture, std::vector<uint8_t>& block);

/// The size of the block that `BuildMipPyramid` makes: the picture's buffer bytes, times 4 unless
/// it is grey or ARGB, divided by 3, plus the header.
size_t MipBlockSize(const ImageBase& picture);

/// One level's pixels in a block, or a picture's, buffer row 0 first.
struct MipLevel {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int bytesPerPixel = 4;

  const uint8_t* Row(int k) const {
    return pixels + static_cast<size_t>(k) * static_cast<size_t>(width) * bytesPerPixel;
  }
  bool IsEmpty() const { return width <= 0 || height <= 0; }
};

/// How a reduction treats an odd last column or row.
enum class OddEdge {
  /// Left out (grey pictures, and the first level of an indexed one).
  Drop,
  /// Folded into the last output pixel, which then averages three columns or rows.
  Fold,
};

/// Writes the half-size level of `source` (1 or 4 bytes a pixel) to `out`, which must hold
/// (width >> 1) x (height >> 1) pixels. Each channel is the truncated mean of its source pixels.
void ReduceMipLevel(const MipLevel& source, OddEdge oddEdge, std::span<uint8_t> out);

/// Reads a built block; empty when the block is too short for its header or its levels.
class MipPyramidView {
 public:
  MipPyramidView(std::span<const uint8_t> block, int width, int height, int bytesPerPixel);

  int LevelCount() const { return levelCount_; }
  /// Levels 1 .. `LevelCount()`.
  MipLevel Level(int level) const;

 private:
  std::span<const uint8_t> block_;
  int width_;
  int height_;
  int bytesPerPixel_;
  int levelCount_ = 0;
};

}  // namespace loomcast
