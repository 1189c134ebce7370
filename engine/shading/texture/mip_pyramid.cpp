/*
 * Halves a picture repeatedly into one byte block and hands the levels back as bounds-checked
 * views. `BuildMipPyramid` turns away pictures it cannot serve, sizes the block, then makes level
 * 1 from the picture and each later level from the one before it. The block starts with the
 * levels' byte offsets and their count, and the pixels follow without gaps. Level sizes are not
 * stored, so `MipPyramidView` must be given the width, height and bytes per pixel that the build
 * used, or its levels will not line up with the bytes.
 */
#include "engine/shading/texture/mip_pyramid.h"

#include <algorithm>
#include <array>

#include "engine/core/byte_order.h"
#include "engine/image/image_base.h"
#include "engine/shading/frame_state.h"

namespace loomcast {
namespace {

/// How the first level is read from the picture.
enum class SourceKind {
  Grey,
  FourBytes,
  /// Indexed: each pixel goes through the palette, by the picture library's row conversion.
  Converted,
  Unsupported,
};

// `Rgb32` shares the four-byte path, so its fourth byte is averaged like the other three.
SourceKind SourceKindOf(const PixelFormat& format) {
  switch (format.Code()) {
    case PixelCode::Grey8:
      return SourceKind::Grey;
    case PixelCode::Argb32:
    case PixelCode::Rgb32:
      return SourceKind::FourBytes;
    case PixelCode::Indexed8:
      return SourceKind::Converted;
    default:
      return SourceKind::Unsupported;
  }
}

/// The number of source columns (or rows) that output column `x` of `outCount` averages.
constexpr int SpanOf(int x, int outCount, int sourceCount, OddEdge oddEdge) {
  // With `Fold`, 5 source columns give 2 output columns: the first averages columns 0 and 1, the
  // last averages 2, 3 and 4. With `Drop`, column 4 is left out.
  const bool folds = oddEdge == OddEdge::Fold && sourceCount % 2 == 1 && sourceCount >= 3;
  return folds && x == outCount - 1 ? 3 : 2;
}

// Needs a source of at least 2 x 2, which `ReduceMipLevel` checks: the last pixel of a row is
// written unconditionally, so an output width of 0 would still write one. Channels are averaged
// separately and rounded down.
template <int kChannels>
void Reduce(const MipLevel& source, OddEdge oddEdge, uint8_t* out) {
  const int outWidth = source.width >> 1;
  const int outHeight = source.height >> 1;
  // The last output column may span three source columns; every other one spans two.
  const int lastColumns = SpanOf(outWidth - 1, outWidth, source.width, oddEdge);
  for (int y = 0; y < outHeight; ++y) {
    const int rows = SpanOf(y, outHeight, source.height, oddEdge);
    // The third pointer stays null for a two-row span, so loops over `in` must stop at `rows`.
    std::array<const uint8_t*, 3> in{};
    for (int i = 0; i < rows; ++i) in[i] = source.Row(2 * y + i);
    if (rows == 2) {
      for (int x = 0; x < outWidth - 1; ++x) {
        const int c = 2 * x * kChannels;
        for (int k = 0; k < kChannels; ++k) {
          *out++ = static_cast<uint8_t>(
              (in[0][c + k] + in[0][c + kChannels + k] + in[1][c + k] + in[1][c + kChannels + k]) >>
              2);
        }
      }
    } else {
      for (int x = 0; x < outWidth - 1; ++x) {
        const int c = 2 * x * kChannels;
        for (int k = 0; k < kChannels; ++k) {
          int sum = 0;
          for (int i = 0; i < 3; ++i) sum += in[i][c + k] + in[i][c + kChannels + k];
          *out++ = static_cast<uint8_t>(sum / 6);
        }
      }
    }
    // The last output pixel of the row.
    const int c = 2 * (outWidth - 1) * kChannels;
    // The divisor is the number of pixels in the box: 4, 6 or 9. A 5 x 5 source with `Fold` ends
    // in a 3 x 3 corner, while 5 x 4 ends in a box 3 wide and 2 high.
    for (int k = 0; k < kChannels; ++k) {
      int sum = 0;
      for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < lastColumns; ++j) sum += in[i][c + j * kChannels + k];
      }
      *out++ = static_cast<uint8_t>(sum / (rows * lastColumns));
    }
  }
}

/// The first level of an indexed picture: 2 x 2 palette colours per pixel, odd edges left out.
bool ReduceConverted(ImageBase& picture, std::span<uint8_t> out) {
  const PixelSize size = picture.GetSize();
  const PixelFormat format = picture.GetPixelFormat();
  const PixelFormat argb(PixelCode::Argb32);
  const size_t rowBytes = format.RowBytes(size.width);
  // Holds just the two converted rows that one output row needs; both are refilled on each pass.
  std::vector<Pixel> rows(2 * static_cast<size_t>(size.width));
  const std::span<Pixel> upper(rows.data(), size.width);
  const std::span<Pixel> lower(rows.data() + size.width, size.width);
  const int outWidth = size.width >> 1;
  uint8_t* next = out.data();
  for (int y = 0; y < size.height >> 1; ++y) {
    for (const auto& [row, target] : {std::pair{2 * y, upper}, std::pair{2 * y + 1, lower}}) {
      const RowView stored(picture.PixelAddress(0, row), rowBytes);
      if (!argb.StoreRow(AsRowBuffer(target), stored, format, size.width, row)) return false;
    }
    // The channel order written here carries through the whole pyramid, because later levels
    // average byte by byte without knowing the channels.
    for (int x = 0; x < outWidth; ++x) {
      const Pixel a = upper[2 * x], b = upper[2 * x + 1], c = lower[2 * x], d = lower[2 * x + 1];
      *next++ = static_cast<uint8_t>((a.blue + b.blue + c.blue + d.blue) >> 2);
      *next++ = static_cast<uint8_t>((a.green + b.green + c.green + d.green) >> 2);
      *next++ = static_cast<uint8_t>((a.red + b.red + c.red + d.red) >> 2);
      *next++ = static_cast<uint8_t>((a.alpha + b.alpha + c.alpha + d.alpha) >> 2);
    }
  }
  return true;
}

size_t LevelBytes(int width, int height, int bytesPerPixel) {
  return static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) *
         static_cast<size_t>(bytesPerPixel);
}

}  // namespace

// Returns without touching `out` when the source is under 2 pixels either way or `out` is too
// small; the caller gets no signal.
void ReduceMipLevel(const MipLevel& source, OddEdge oddEdge, std::span<uint8_t> out) {
  if (source.width < 2 || source.height < 2) return;
  if (out.size() < LevelBytes(source.width >> 1, source.height >> 1, source.bytesPerPixel)) return;
  if (source.bytesPerPixel == 1) {
    Reduce<1>(source, oddEdge, out.data());
  } else {
    Reduce<4>(source, oddEdge, out.data());
  }
}

// Each level has at most a quarter of the pixels of the one before, so all of them together stay
// within a third of the picture: 256 x 256 grey gives 16384 + 4096 + ... + 1 = 21845 = 65536 / 3.
// Indexed pictures grow from one byte to four per pixel, hence the factor 4. `PyramidIsStale`
// compares a cached block with this size, so the build must allocate exactly this much.
size_t MipBlockSize(const ImageBase& picture) {
  const PixelCode code = picture.GetPixelFormat().Code();
  const bool sameSize = code == PixelCode::Grey8 || code == PixelCode::Argb32;
  return picture.GetBufferSize() * (sameSize ? 1 : 4) / 3 + kMipHeaderBytes;
}

MipStatus BuildMipPyramid(ImageBase& picture, std::vector<uint8_t>& block) {
  const PixelSize size = picture.GetSize();
  // Widened before multiplying, so that a huge width and height cannot overflow `int`.
  if (int64_t{size.width} * size.height > kMaxMipPicturePixels) return MipStatus::TooManyPixels;
  if (size.width > kMaxLineWidth) return MipStatus::TooWide;
  const SourceKind kind = SourceKindOf(picture.GetPixelFormat());
  if (kind == SourceKind::Unsupported) return MipStatus::UnsupportedFormat;
  if (size.IsEmpty() || picture.PixelAddress(0, 0) == nullptr) return MipStatus::NoPixels;

  const size_t blockSize = MipBlockSize(picture);
  // A block of the right size is reused without clearing, since the loop rewrites the levels and
  // the header.
  if (block.size() != blockSize) block.assign(blockSize, 0);

  // Each level is made from the one before it, in the block.
  const int bytesPerPixel = kind == SourceKind::Grey ? 1 : 4;
  const OddEdge oddEdge = kind == SourceKind::Grey ? OddEdge::Drop : OddEdge::Fold;
  MipLevel source{picture.PixelAddress(0, 0), size.width, size.height, bytesPerPixel};
  size_t offset = kMipHeaderBytes;
  int count = 0;
  // A side that reaches 0 still counts as a level: 4 x 4 gives 2 x 2, 1 x 1 and an empty third
  // level, after which the loop ends.
  while (source.width > 0 && source.height > 0 && count < kMipHeaderLevels) {
    const int width = source.width >> 1;
    const int height = source.height >> 1;
    const size_t bytes = LevelBytes(width, height, bytesPerPixel);
    // `offset` never passes the block's end, because this test precedes every advance; the
    // subtraction therefore cannot wrap.
    if (bytes > block.size() - offset) return MipStatus::TooManyPixels;
    StoreLittle<int32_t>(&block[4 * count], static_cast<int32_t>(offset));
    ++count;
    const std::span<uint8_t> out(block.data() + offset, bytes);
    // For an indexed picture `source` claims four bytes per pixel while the picture stores palette
    // indices, so the first level must not be read through it. From the second level on, `source`
    // points at converted pixels in the block.
    if (count == 1 && kind == SourceKind::Converted) {
      if (!ReduceConverted(picture, out)) return MipStatus::UnsupportedFormat;
    } else {
      ReduceMipLevel(source, oddEdge, out);
    }
    source = {block.data() + offset, width, height, bytesPerPixel};
    offset += bytes;
  }
  StoreLittle<int32_t>(&block[4 * kMipHeaderLevels], count);
  return MipStatus::Built;
}

MipPyramidView::MipPyramidView(std::span<const uint8_t> block, int width, int height,
                               int bytesPerPixel)
    : block_(block), width_(width), height_(height), bytesPerPixel_(bytesPerPixel) {
  if (block.size() < kMipHeaderBytes) return;
  // Clamped so that `Level` cannot index past the header's offsets, whatever count the block
  // holds.
  levelCount_ = std::clamp(LoadLittle<int32_t>(&block[4 * kMipHeaderLevels]), 0, kMipHeaderLevels);
}

// Levels count from 1; level 0, the picture itself, is not in the block and comes back empty.
MipLevel MipPyramidView::Level(int level) const {
  if (level < 1 || level > levelCount_) return {};
  const int64_t offset = LoadLittle<int32_t>(&block_[4 * (level - 1)]);
  // One shift by `level` equals the build's repeated halving: 13 >> 2 is 3, as is 13 to 6 to 3.
  const MipLevel result{nullptr, width_ >> level, height_ >> level, bytesPerPixel_};
  const size_t bytes = LevelBytes(result.width, result.height, bytesPerPixel_);
  // The offset is checked against the block before it is subtracted from its size, which keeps the
  // unsigned difference from wrapping.
  if (offset < 0 || static_cast<uint64_t>(offset) > block_.size() ||
      bytes > block_.size() - offset) {
    return {};
  }
  return {block_.data() + offset, result.width, result.height, bytesPerPixel_};
}

}  // namespace loomcast
