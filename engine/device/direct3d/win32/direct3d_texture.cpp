/*
 * Gives a picture its surfaces: one to draw with as a texture, one to copy as a background, or
 * both. Loading releases the old surfaces before it makes new ones. All of this hangs on the
 * device's context: without one the texture is only a bitmap in memory, and Reload and Restore
 * leave its surface alone.
 */
#include "engine/device/direct3d/win32/direct3d_texture.h"

#include "engine/device/direct3d/win32/direct3d_device.h"
#include "engine/device/texture_cache.h"
#include "engine/scene/settings/render_settings.h"

namespace loomcast {

ImageStatus Direct3DTexture::LoadFromPicture(ImageBase& picture, ImageHandle handle,
                                             TextureLoadMode mode) {
  surface_.Release();
  background_.Reset();
  if (handle == RenderSettings().background.picture &&
      device_.TakesBackgroundSurface(picture.GetSize())) {
    // TakesBackgroundSurface has already made sure that there is a context.
    const DirectDrawDisplay& display = device_.Context()->Display();
    background_ = CreateBackgroundSurface(display, picture);
    if (!background_) {
      display.Errors().ReportOnce("D3D Create Background Surface Error.\n",
                                  HostQuestionCode::BackgroundSurfaceFailed);
    } else if (!IsImageUsedByMaterials(handle)) {
      // No material uses the picture, so the copy is enough and only its source is noted. If one
      // does, or the surface failed, a texture is loaded as well.
      RememberSource(picture, handle, mode);
      return ImageStatus::Done;
    }
  }
  return DeviceTexture::LoadFromPicture(picture, handle, mode);
}

ImageStatus Direct3DTexture::ReallocateBitmap(PixelSize size, const PixelFormat& format, double,
                                              FitMode) {
  surface_.Release();
  const Direct3DContext* context = device_.Context();
  if (!context) return Bitmap::ReallocateBitmap(size, format);

  const TextureFormatTable& formats = context->TextureFormats();
  const int budget = device_.TextureBudget();
  ImageStatus status = ImageStatus::NotSupported;
  // Moves on to a smaller format only when memory runs out, and any other failure ends the search.
  // The bitmap is reallocated each time so that its pixels match the surface. With no format to
  // choose, the status stays NotSupported.
  for (const TextureFormatRecord* choice = formats.Choose(format.Code(), budget); choice;
       choice = formats.ChooseSmaller(choice->code, budget)) {
    status = Bitmap::ReallocateBitmap(size, choice->code);
    if (status != ImageStatus::Done) break;
    status = surface_.Create(*context, *this, choice->surface);
    if (status != ImageStatus::OutOfMemory) break;
  }
  if (status != ImageStatus::Done) {
    context->Display().Errors().ReportOnce("D3D Create Texture Surface Error.\n",
                                           HostQuestionCode::TextureSurfaceFailed);
  }
  return status;
}

PixelSize Direct3DTexture::AdjustTextureSize(PixelSize size) const {
  const Direct3DContext* context = device_.Context();
  if (!context) return size;
  return ApplyDeviceTextureLimits(size, context->Driver(), context->Display().Info().powerVR);
}

void Direct3DTexture::AfterLoad() {
  const PixelFormat format = GetPixelFormat();
  // Indexed pixels need their palette to have colours, so the surface gets it too.
  if (device_.Context() && format.Code() == PixelCode::Indexed8) {
    surface_.LoadPalette(device_.Context()->Display(), format.EffectivePalette());
  }
}

void Direct3DTexture::Reload() {
  if (device_.Context()) surface_.Load(*device_.Context(), *this);
}

bool Direct3DTexture::Restore() {
  return device_.Context() && surface_.Restore(*device_.Context(), *this);
}

}  // namespace loomcast
