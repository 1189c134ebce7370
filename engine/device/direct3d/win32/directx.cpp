/*
 * Fills DirectDraw's surface records from a size and capability bits, and translates pixel formats
 * between DirectDraw's record and the engine's, with no state kept between calls.
 */
#include "engine/device/direct3d/win32/directx.h"

namespace loomcast {

DDSURFACEDESC DescribeSurface(DWORD caps, PixelSize size) {
  auto description = Sized<DDSURFACEDESC>();
  description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  description.ddsCaps.dwCaps = caps;
  description.dwWidth = size.width;
  description.dwHeight = size.height;
  return description;
}

DDSURFACEDESC DescribePrimarySurface() {
  DDSURFACEDESC description = DescribeSurface(DDSCAPS_PRIMARYSURFACE, {});
  // DirectDraw takes the primary surface's size from the display mode, so the width and height
  // flags set by DescribeSurface have to go.
  description.dwFlags = DDSD_CAPS;
  return description;
}

SurfaceFormat ToSurfaceFormat(const DDPIXELFORMAT& format) {
  // Paletted formats may carry DDPF_RGB as well, so they are sorted out before the masks are read.
  // Four-bit palettes and formats without RGB end as Other.
  if (format.dwFlags & DDPF_PALETTEINDEXED8) return {SurfaceFormat::Kind::Indexed8, 8};
  if ((format.dwFlags & DDPF_PALETTEINDEXED4) || !(format.dwFlags & DDPF_RGB)) {
    return {SurfaceFormat::Kind::Other};
  }
  return {
      SurfaceFormat::Kind::Rgb, static_cast<int>(format.dwRGBBitCount),
      format.dwRBitMask,        format.dwGBitMask,
      format.dwBBitMask,        format.dwFlags & DDPF_ALPHAPIXELS ? format.dwRGBAlphaBitMask : 0};
}

DDPIXELFORMAT ToPixelFormat(const SurfaceFormat& format) {
  auto result = Sized<DDPIXELFORMAT>();
  result.dwFlags = DDPF_RGB;
  if (format.kind == SurfaceFormat::Kind::Indexed8) result.dwFlags |= DDPF_PALETTEINDEXED8;
  if (format.alphaMask != 0) result.dwFlags |= DDPF_ALPHAPIXELS;
  result.dwRGBBitCount = format.bitsPerPixel;
  result.dwRBitMask = format.redMask;
  result.dwGBitMask = format.greenMask;
  result.dwBBitMask = format.blueMask;
  result.dwRGBAlphaBitMask = format.alphaMask;
  return result;
}

}  // namespace loomcast
