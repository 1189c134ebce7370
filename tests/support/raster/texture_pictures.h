// Pictures for the texture samplers' tests: one grey content as a grey, an indexed (grey palette)
// or a 32-bit picture, so that every format must give the same colours.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/image/bitmap.h"

namespace loomcast {

/// `value(x, k)` is the grey level of column x of buffer row k. 32-bit pixels get it in B, G and
/// R, and `alpha` in A.
inline std::unique_ptr<Bitmap> MakeGreyPicture(PixelCode code, PixelSize size,
                                               const std::function<uint8_t(int, int)>& value,
                                               bool greyAlpha = false) {
  std::vector<Pixel> greys(256);
  for (int i = 0; i < 256; ++i) greys[i] = Pixel::FromRgb(i, i, i, 0);
  const PixelFormat format = code == PixelCode::Indexed8
                                 ? PixelFormat(code, std::make_shared<Palette>(greys))
                                 : PixelFormat(code);
  auto picture = std::make_unique<Bitmap>(size, format);
  for (int k = 0; k < size.height; ++k) {
    for (int x = 0; x < size.width; ++x) {
      const uint8_t v = value(x, k);
      uint8_t* p = picture->PixelAddress(x, k);
      if (format.BytesPerPixel() == 4) {
        *reinterpret_cast<Pixel*>(p) = {v, v, v, greyAlpha ? v : uint8_t{0}};
      } else {
        *p = v;
      }
    }
  }
  return picture;
}

}  // namespace loomcast
