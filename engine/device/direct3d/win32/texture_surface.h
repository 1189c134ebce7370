// The DirectDraw surfaces that bring a bitmap's pixels to Direct3D.
#pragma once

#include <memory>
#include <vector>

#include "engine/device/direct3d/win32/context.h"
#include "engine/image/bitmap.h"

namespace loomcast {

/// One surface lies over the pixels of the bitmap, which must keep its storage until `Release`. For
/// hardware there is a second in video memory.
class Direct3DTextureSurface {
 public:
  /// For `texels`, which has that format already. A failure leaves nothing.
  [[nodiscard]] ImageStatus Create(const Direct3DContext& context, Bitmap& texels,
                                   const SurfaceFormat& format);
  void Release();

  /// Takes a handle from `context` and hands it the pixels as they are now.
  bool Load(const Direct3DContext& context, Bitmap& texels);
  /// Loads them if that has not been done yet, or the copy in video memory was lost.
  bool Restore(const Direct3DContext& context, Bitmap& texels);
  void LoadPalette(const DirectDrawDisplay& display, const Palette& palette);

  /// 0 unless it is loaded.
  D3DTEXTUREHANDLE Handle() const { return handle_; }

 private:
  HRESULT CreateSurfaces(const Direct3DContext& context, Bitmap& texels,
                         const SurfaceFormat& format);
  HRESULT LayOver(Bitmap& texels);

  /// Stands in for rows that lie closer together than a surface's may.
  std::vector<uint8_t> paddedRows_;
  ComPtr<IDirectDrawSurface3> inSystemMemory_;
  ComPtr<IDirectDrawSurface3> onDevice_;  ///< May be the same.
  D3DTEXTUREHANDLE handle_ = 0;
};

/// A copy of `picture` in the display's format, to be copied to the back buffer as it is. Null when
/// it cannot be made.
ComPtr<IDirectDrawSurface> CreateBackgroundSurface(const DirectDrawDisplay& display,
                                                   ImageBase& picture);

}  // namespace loomcast
