// The one way the texture samplers read a texel: by column and buffer row, both clamped into the
// picture (or into a mip level), so that no window, rectangle or wrap can read outside it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/image/image_base.h"
#include "engine/shading/texture/mip_pyramid.h"

namespace loomcast {

class TexelSource {
 public:
  /// Empty for a picture without pixels, and for one whose rows are not whole bytes a pixel.
  static TexelSource Of(ImageBase& picture) { return Of(picture, picture.GetPixelFormat()); }

  /// The same for a caller that already holds the picture's format.
  static TexelSource Of(ImageBase& picture, const PixelFormat& format) {
    const PixelSize size = picture.GetSize();
    const int bytesPerPixel = format.BytesPerPixel();
    // Packed indices put several pixels in a byte.
    const bool packed =
        format.Code() == PixelCode::Indexed1 || format.Code() == PixelCode::Indexed4;
    if (size.IsEmpty() || bytesPerPixel > 4 || packed) return {};
    // A row too long for the address space (on 32 bits) is refused before it wraps.
    const uint64_t wideRow =
        static_cast<uint64_t>(size.width) * static_cast<uint64_t>(bytesPerPixel);
    const auto rowBytes = static_cast<size_t>(wideRow);
    if (rowBytes != wideRow) return {};
    if (picture.GetBufferSize() < rowBytes * static_cast<size_t>(size.height)) return {};
    const uint8_t* pixels = picture.PixelAddress(0, 0);
    if (pixels == nullptr) return {};
    return TexelSource({pixels, size.width, size.height, bytesPerPixel});
  }

  static TexelSource Of(const MipLevel& level) {
    return level.IsEmpty() || level.pixels == nullptr ? TexelSource() : TexelSource(level);
  }

  bool IsEmpty() const { return level_.pixels == nullptr; }
  int Width() const { return level_.width; }
  int Height() const { return level_.height; }
  int BytesPerPixel() const { return level_.bytesPerPixel; }

  /// The texel at `column` of buffer row `row`, each clamped into the picture.
  const uint8_t* At(int64_t column, int64_t row) const { return Row(row) + ColumnOffset(column); }

  /// A pixel of more than one byte but fewer than four, as B, G, R, A through `format`'s own
  /// conversion; only the pixel's own bytes are read. Black when the format cannot convert it.
  Pixel Converted(const uint8_t* texel, const PixelFormat& format) const {
    Pixel pixel;
    const RowView from(texel, static_cast<size_t>(level_.bytesPerPixel));
    const RowBuffer to(reinterpret_cast<uint8_t*>(&pixel), sizeof pixel);
    if (!PixelFormat(PixelCode::Argb32).StoreRow(to, from, format, 1, 0)) return {};
    return pixel;
  }

  /// Buffer row `row`, clamped into the picture; with `ColumnOffset`, the two halves of `At`
  /// for samplers that read a rectangle row by row.
  const uint8_t* Row(int64_t row) const {
    return level_.Row(static_cast<int>(std::clamp<int64_t>(row, 0, level_.height - 1)));
  }
  /// The bytes from a row's start to the texel at `column`, clamped into the picture.
  size_t ColumnOffset(int64_t column) const {
    const auto x = static_cast<int>(std::clamp<int64_t>(column, 0, level_.width - 1));
    return static_cast<size_t>(x) * level_.bytesPerPixel;
  }

 private:
  TexelSource() = default;
  explicit TexelSource(const MipLevel& level) : level_(level) {}

  MipLevel level_;
};

}  // namespace loomcast
