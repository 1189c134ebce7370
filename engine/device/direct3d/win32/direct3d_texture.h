// A device texture in a format that the Direct3D driver has, with the surfaces to show it.
#pragma once

#include "engine/device/device_texture.h"
#include "engine/device/direct3d/win32/texture_surface.h"

namespace loomcast {

class Direct3DDevice;

/// It must be gone before its device detaches. One that is loaded while the device cannot draw is a
/// mere bitmap.
class Direct3DTexture final : public DeviceTexture {
 public:
  explicit Direct3DTexture(const Direct3DDevice& device) : device_(device) {}

  /// A background of the window's size may get a background surface, and then needs texels only if
  /// a material shows it too.
  ImageStatus LoadFromPicture(ImageBase& picture, ImageHandle handle,
                              TextureLoadMode mode) override;
  /// In the driver's nearest format, or a smaller one when video memory is short.
  ImageStatus ReallocateBitmap(PixelSize size, const PixelFormat& format, double pixelAspect,
                               FitMode fitMode) override;

  void Reload() override;
  bool Restore() override;

  D3DTEXTUREHANDLE Handle() const { return surface_.Handle(); }
  /// Null for most.
  IDirectDrawSurface* BackgroundSurface() const { return background_.Get(); }

 private:
  PixelSize AdjustTextureSize(PixelSize size) const override;
  void AfterLoad() override;

  const Direct3DDevice& device_;
  Direct3DTextureSurface surface_;
  ComPtr<IDirectDrawSurface> background_;
};

}  // namespace loomcast
