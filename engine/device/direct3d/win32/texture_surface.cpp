/*
 * Gives a texture two surfaces: one in system memory, laid over the bitmap's texels, and one for
 * the device, which may be the very same. Create makes them, Load carries the texels across and
 * takes the texture handle, and Restore loads again when the handle or the device's surface is
 * gone. Without padded rows the system surface points straight into the bitmap, whose pixels must
 * then stay in place as long as it is in use. A separate function copies a picture into a plain
 * surface for backgrounds.
 */
#include "engine/device/direct3d/win32/texture_surface.h"

#include "engine/core/scope_guard.h"

namespace loomcast {
namespace {

/// DirectDraw asks for a multiple of 4 bytes, but a driver may take one of 8 for granted.
size_t PitchOf(const Bitmap& texels) { return (texels.Stride() + 7) / 8 * 8; }

HRESULT CreateTextureSurface(const DirectDrawDisplay& display, DWORD memoryCaps, PixelSize size,
                             const SurfaceFormat& format, ComPtr<IDirectDrawSurface3>& result) {
  DDSURFACEDESC description = DescribeSurface(DDSCAPS_TEXTURE | memoryCaps, size);
  description.dwFlags |= DDSD_PIXELFORMAT;
  description.ddpfPixelFormat = ToPixelFormat(format);
  ComPtr<IDirectDrawSurface> surface;
  // The first surface is just a step to the newer interface, which holds a reference of its own to
  // the same object.
  const HRESULT made = display.CreateSurface(description, surface);
  return FAILED(made) ? made : Query(*surface.Get(), IID_IDirectDrawSurface3, result);
}

/// Succeeds without a surface when the driver is to read the texture from system memory.
HRESULT CreateInVideoMemory(const Direct3DContext& context, PixelSize size,
                            const SurfaceFormat& format, ComPtr<IDirectDrawSurface3>& surface) {
  if (!context.KeepsTexturesInVideoMemory()) return DD_OK;
  // With DDSCAPS_ALLOCONLOAD the memory is not assigned until a texture is loaded into the
  // surface, so success here does not yet prove that the texels fit.
  constexpr DWORD kCaps = DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD;
  HRESULT result = CreateTextureSurface(context.Display(), kCaps, size, format, surface);
  if (result == DDERR_OUTOFVIDEOMEMORY && context.Driver().texturesInNonLocalMemory) {
    result = CreateTextureSurface(context.Display(), kCaps | DDSCAPS_NONLOCALVIDMEM, size, format,
                                  surface);
  }
  // A shortage that non-local memory did not cure becomes a success if the driver can read system
  // memory. No surface is set in that case, which CreateSurfaces takes as its cue to share the
  // other one.
  return result == DDERR_OUTOFVIDEOMEMORY && context.Driver().texturesInSystemMemory ? DD_OK
                                                                                     : result;
}

}  // namespace

ImageStatus Direct3DTextureSurface::Create(const Direct3DContext& context, Bitmap& texels,
                                           const SurfaceFormat& format) {
  const HRESULT result = CreateSurfaces(context, texels, format);
  if (context.Display().Errors().Check(result)) return ImageStatus::Done;
  // Drops whatever was made before the failure, so that a later Load finds no surface and answers
  // false.
  Release();
  return IsOutOfMemory(result) ? ImageStatus::OutOfMemory : ImageStatus::ReadFailure;
}

void Direct3DTextureSurface::Release() {
  handle_ = 0;
  onDevice_.Reset();
  // The surface goes before the padded rows, because it may still point into them.
  inSystemMemory_.Reset();
  paddedRows_.clear();
}

HRESULT Direct3DTextureSurface::CreateSurfaces(const Direct3DContext& context, Bitmap& texels,
                                               const SurfaceFormat& format) {
  HRESULT result = CreateInVideoMemory(context, texels.GetSize(), format, onDevice_);
  if (FAILED(result)) return result;

  // Its own pixels are given up at once, so it is made as small as any driver allows.
  result = CreateTextureSurface(context.Display(), DDSCAPS_SYSTEMMEMORY, {2, 2}, format,
                                inSystemMemory_);
  if (FAILED(result)) return result;
  // Sharing one surface is also the sign by which Load knows that there is nothing to copy.
  if (!onDevice_) onDevice_ = inSystemMemory_;
  return LayOver(texels);
}

HRESULT Direct3DTextureSurface::LayOver(Bitmap& texels) {
  const size_t pitch = PitchOf(texels);
  // A stride of 12 bytes becomes a pitch of (12 + 7) / 8 * 8 = 16, so 4 rows need a buffer of 64
  // bytes. A stride of 16 stays 16, and the bitmap's own memory serves.
  if (pitch != texels.Stride()) paddedRows_.resize(pitch * texels.GetSize().height);

  DDSURFACEDESC description = DescribeSurface(0, texels.GetSize());
  // The caps flag is left out, since a surface's capabilities cannot be changed this way.
  description.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_LPSURFACE;
  description.lPitch = static_cast<LONG>(pitch);
  description.lpSurface = paddedRows_.empty() ? texels.GetPixelData() : paddedRows_.data();
  return inSystemMemory_->SetSurfaceDesc(&description, 0);
}

bool Direct3DTextureSurface::Load(const Direct3DContext& context, Bitmap& texels) {
  // Cleared first, so that after any early return Restore sees that loading is still to be done.
  handle_ = 0;
  if (!onDevice_) return false;
  // The padded copy is filled here and not in LayOver, so each load picks up the bitmap's present
  // texels.
  for (int row = 0; !paddedRows_.empty() && row < texels.GetSize().height; ++row) {
    std::ranges::copy(texels.RowAddress(row), &paddedRows_[row * PitchOf(texels)]);
  }

  D3DErrorLog& errors = context.Display().Errors();
  ComPtr<IDirect3DTexture2> source, target;
  if (!errors.Check(Query(*onDevice_.Get(), IID_IDirect3DTexture2, target))) return false;
  if (onDevice_.Get() != inSystemMemory_.Get()) {
    // A lost surface must have its memory back before it can be loaded. DirectDraw's Restore does
    // not bring back the contents, which the load then supplies.
    const bool loaded =
        (onDevice_->IsLost() != DDERR_SURFACELOST || errors.Check(onDevice_->Restore())) &&
        errors.Check(Query(*inSystemMemory_.Get(), IID_IDirect3DTexture2, source)) &&
        errors.Check(target->Load(source.Get()));
    if (!loaded) return false;
  }
  handle_ = context.TakeHandle(*target.Get());
  return handle_ != 0;
}

bool Direct3DTextureSurface::Restore(const Direct3DContext& context, Bitmap& texels) {
  // A handle other than zero implies a finished Load and thus a surface, so it has to be tested
  // before the pointer is followed.
  return (handle_ != 0 && onDevice_->IsLost() != DDERR_SURFACELOST) || Load(context, texels);
}

void Direct3DTextureSurface::LoadPalette(const DirectDrawDisplay& display, const Palette& palette) {
  if (!onDevice_) return;
  std::array<PALETTEENTRY, 256> entries;
  std::ranges::transform(palette.Entries(), entries.begin(), [](Pixel colour) {
    return PALETTEENTRY{colour.red, colour.green, colour.blue, 0};
  });
  // Without DDPCAPS_ALLOW256, DirectDraw may keep entries 0 and 255 for black and white.
  const ComPtr<IDirectDrawPalette> made = display.CreatePalette(entries, DDPCAPS_ALLOW256);
  display.Errors().Check(inSystemMemory_->SetPalette(made.Get()));
  display.Errors().Check(onDevice_->SetPalette(made.Get()));
}

ComPtr<IDirectDrawSurface> CreateBackgroundSurface(const DirectDrawDisplay& display,
                                                   ImageBase& picture) {
  const auto [width, height] = picture.GetSize();
  ComPtr<IDirectDrawSurface> surface;
  auto locked = Sized<DDSURFACEDESC>();
  if (FAILED(display.CreateSurface(
          DescribeSurface(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, {width, height}),
          surface)) ||
      !display.Errors().Check(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr))) {
    return nullptr;
  }
  // The guard holds a reference of its own, because `surface` may already have been moved into the
  // return value when the guard runs. It also unlocks when a row fails.
  const ScopeGuard unlock([held = surface] { held->Unlock(nullptr); });

  // No pixel format was asked for, so the surface has the display's, and the lock tells which that
  // is.
  const PixelFormat format = DisplayPixelCode(ToSurfaceFormat(locked.ddpfPixelFormat));
  std::vector<Pixel> buffer(width);
  for (int row = 0; row < height; ++row) {
    // Rows are lPitch bytes apart, which may be more than the width needs, so the pitch and not
    // RowBytes gives the step.
    const RowBuffer target(static_cast<uint8_t*>(locked.lpSurface) + row * locked.lPitch,
                           format.RowBytes(width));
    const RowView source = picture.ReadRow(AsRowBuffer(buffer), row, PixelCode::Argb32);
    if (!format.StoreRow(target, source, PixelCode::Argb32, width, row)) return nullptr;
  }
  return surface;
}

}  // namespace loomcast
