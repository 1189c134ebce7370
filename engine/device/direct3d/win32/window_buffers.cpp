/*
 * Makes the front, back and Z surfaces of one window, brings them back when they are lost and
 * copies finished pictures to the screen. The front buffer comes first, then the back buffer, the
 * clipper, the palette and the Z-buffer. `backInVideoMemory_` tells the later steps where the back
 * buffer landed. If video memory runs out at the Z-buffer, the back buffer is made again in system
 * memory, with a Z-buffer to match. Restoring a surface returns its memory but not its pixels, so
 * the picture must be drawn again afterwards.
 */
#include "engine/device/direct3d/win32/window_buffers.h"

#include "engine/scene/settings/render_settings.h"
#include "platform/display_palette.h"

namespace loomcast {
namespace {

std::string DescribeShortage(const std::string& memory, const std::string& surface) {
  return "There was not enough " + memory + " memory to create the " + surface +
         " surface.\nTo run this program in a window of this size, please adjust your display "
         "settings for a smaller desktop area or a lower palette size and restart the program.";
}

/// Tells why a buffer could not be made; `otherwise` is for any reason but memory.
void ReportBufferFailure(D3DErrorLog& errors, HRESULT result, const std::string& surface,
                         bool inVideoMemory, std::string_view otherwise) {
  if (!IsOutOfMemory(result)) {
    errors.ReportAndAsk(otherwise, HostQuestionCode::Direct3DSetupFailed);
  } else if (inVideoMemory) {
    errors.ReportAndAsk(DescribeShortage("video", surface), HostQuestionCode::ShortOfVideoMemory);
  } else {
    errors.ReportAndAsk(DescribeShortage("system", surface), HostQuestionCode::ShortOfSystemMemory);
  }
}

// Does not test for null, so it is only for the surfaces of a completely created `WindowBuffers`.
bool IsLost(const ComPtr<IDirectDrawSurface>& surface) {
  return surface->IsLost() == DDERR_SURFACELOST;
}

}  // namespace

ComPtr<IDirectDrawPalette> CreateDevicePalette(const DirectDrawDisplay& display,
                                               bool keepSystemColours) {
  // Entries 0 to 9 and 246 to 255 keep the colours read from the screen, which leaves 236 entries
  // for the choice below.
  constexpr int kReservedAtEachEnd = 10;
  std::array<PALETTEENTRY, 256> entries{};
  const HDC screen = GetDC(nullptr);
  GetSystemPaletteEntries(screen, 0, entries.size(), entries.data());
  ReleaseDC(nullptr, screen);

  for (int i = 0; i < 256; ++i) {
    if (i < kReservedAtEachEnd || i >= 256 - kReservedAtEachEnd) {
      entries[i].peFlags = D3DPAL_READONLY;
    } else if (keepSystemColours) {
      // Direct3D may use these entries but not change them. PC_NOCOLLAPSE asks Windows for an
      // entry of its own instead of a match with an equal colour.
      entries[i].peFlags = D3DPAL_READONLY | PC_NOCOLLAPSE;
    } else {
      // Colour `i` goes to entry `i` without a shift, so the first ten and last ten 3-3-2 colours
      // are missing from the palette.
      const PaletteColour colour = Palette332Colour(i);
      entries[i] = {colour.red, colour.green, colour.blue, PC_NOCOLLAPSE};
    }
  }
  return display.CreatePalette(entries);
}

// Making them

std::unique_ptr<WindowBuffers> WindowBuffers::Create(const DirectDrawDisplay& display,
                                                     const D3DDriverRecord& driver, HWND window,
                                                     PixelSize size, IDirectDrawPalette* palette) {
  std::unique_ptr<WindowBuffers> buffers(new WindowBuffers(display, window, size, palette));
  // The palette goes on both surfaces and so has to wait for them. On failure `buffers` goes out
  // of scope, and the destructor copes with a half-made set.
  if (!buffers->CreateWindowSurfaces(driver.hardware) || !buffers->SetBackBufferPalette()) {
    return nullptr;
  }
  // Asks for video memory only if the back buffer really got there, since the two must lie
  // together.
  const ZBufferResult result =
      buffers->CreateZBuffer(driver, driver.hardware && buffers->backInVideoMemory_);
  // `OutOfVideoMemory` comes only from a try in video memory, so there is at most one retry.
  const bool complete = result == ZBufferResult::OutOfVideoMemory
                            ? buffers->RetryInSystemMemory(driver)
                            : result == ZBufferResult::Done;
  return complete ? std::move(buffers) : nullptr;
}

// Keeps references to `display` and its error log, so the display must outlive the buffers.
WindowBuffers::WindowBuffers(const DirectDrawDisplay& display, HWND window, PixelSize size,
                             IDirectDrawPalette* palette)
    : display_(display),
      errors_(display.Errors()),
      window_(window),
      size_(size),
      palette_(palette) {}

// Runs before the members let go of their surfaces, so the Z-buffer and the clipper are detached
// while both sides still exist. A Z-buffer implies a back buffer and a clipper implies a front
// buffer, which makes these two tests enough for a half-made set.
WindowBuffers::~WindowBuffers() {
  if (zBuffer_) back_->DeleteAttachedSurface(0, zBuffer_.Get());
  if (clipper_) front_->SetClipper(nullptr);
}

bool WindowBuffers::CreateWindowSurfaces(bool hardware) {
  const HRESULT result = display_.CreateSurface(DescribePrimarySurface(), front_);
  if (FAILED(result)) {
    // The call for the primary surface names no kind of memory, so the error code has to tell
    // which one ran out.
    ReportBufferFailure(errors_, result, "rendering", result == DDERR_OUTOFVIDEOMEMORY,
                        "CreateSurface for window front buffer failed.\n%s");
    return false;
  }
  // A window that shares the screen needs the clipper, or its blits would paint over the windows
  // in front of it. Exclusive mode goes without.
  return CreateBackBuffer(hardware) && (display_.IsExclusive() || AttachClipper());
}

// Falls back to system memory when video memory is short and the hardware can blit from there.
// `inVideoMemory` follows the latest try, so that a failure is reported for the right kind of
// memory.
bool WindowBuffers::CreateBackBuffer(bool hardware) {
  bool inVideoMemory = hardware;
  HRESULT result = display_.CreateBackBuffer(size_, inVideoMemory, back_);
  if (IsOutOfMemory(result) && inVideoMemory && (display_.Caps().dwCaps & DDCAPS_CANBLTSYSMEM)) {
    inVideoMemory = false;
    result = display_.CreateBackBuffer(size_, inVideoMemory, back_);
  }
  if (FAILED(result)) {
    ReportBufferFailure(errors_, result, "rendering", inVideoMemory,
                        "CreateSurface for window back buffer failed.\n%s");
    return false;
  }

  // Reads the placement from the surface itself, because the choice of blit and the Z-buffer
  // depend on where it really is.
  auto made = Sized<DDSURFACEDESC>();
  result = back_->GetSurfaceDesc(&made);
  backInVideoMemory_ = (made.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY) != 0;
  return errors_.Check(result, "Failed to get surface description for back buffer.\n%s");
}

bool WindowBuffers::AttachClipper() {
  return errors_.Check(display_.CreateClipper(clipper_), "CreateClipper failed.\n%s") &&
         errors_.Check(clipper_->SetHWnd(0, window_), "Attaching clipper to window failed.\n%s") &&
         errors_.Check(front_->SetClipper(clipper_.Get()),
                       "Attaching clipper to front buffer failed.\n%s");
}

bool WindowBuffers::SetBackBufferPalette() {
  auto back = Sized<DDSURFACEDESC>();
  if (!errors_.Check(back_->GetSurfaceDesc(&back),
                     "Failed to get surface description for back buffer for palettizing.\n%s")) {
    return false;
  }
  // Without a palette, or with a back buffer that is not 8 bits deep, there is nothing to set, and
  // that counts as success. A new or restored back buffer has to come through here again.
  if (!palette_ || !(back.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8)) return true;
  return errors_.Check(back_->SetPalette(palette_.Get()),
                       "SetPalette failed on back buffer.\n%s") &&
         errors_.Check(front_->SetPalette(palette_.Get()),
                       "SetPalette failed on front buffer.\n%s");
}

// Running out of video memory is returned without a report, because `Create` can still try system
// memory. Running out of system memory is final and reported here.
WindowBuffers::ZBufferResult WindowBuffers::CreateZBuffer(const D3DDriverRecord& driver,
                                                          bool inVideoMemory) {
  if (!driver.UsesZBuffer()) return ZBufferResult::Failed;
  if (driver.ZBufferDepth() == 0) {
    errors_.ReportD3DError("Unsupported Z-buffer depth requested by device.\n");
    return ZBufferResult::Failed;
  }

  const HRESULT result =
      display_.CreateZBuffer(size_, driver.ZBufferDepth(), inVideoMemory, zBuffer_);
  if (IsOutOfMemory(result)) {
    if (inVideoMemory) return ZBufferResult::OutOfVideoMemory;
    errors_.ReportD3DError(DescribeShortage("system", "Z-buffer"));
    return ZBufferResult::Failed;
  }

  auto made = Sized<DDSURFACEDESC>();
  // The order matters: the result of the creation is checked before `zBuffer_` is used. Attaching
  // it to the back buffer is how Direct3D finds the Z-buffer of its render target.
  const bool ready = errors_.Check(result, "CreateSurface for Z-buffer failed.\n%s") &&
                     errors_.Check(back_->AddAttachedSurface(zBuffer_.Get()),
                                   "AddAttachedBuffer failed for Z-Buffer.\n%s") &&
                     errors_.Check(zBuffer_->GetSurfaceDesc(&made),
                                   "Failed to get surface description of Z buffer.\n%s");
  return ready ? ZBufferResult::Done : ZBufferResult::Failed;
}

/// A Z-buffer must lie in the same kind of memory as its back buffer, so both of them move.
bool WindowBuffers::RetryInSystemMemory(const D3DDriverRecord& driver) {
  // Both abilities are needed, as the finished picture must be blitted from system memory and the
  // Z-buffer is there too.
  constexpr DWORD kNeededCaps = DDCAPS_CANBLTSYSMEM | DDCAPS_ZBLTS;
  if ((display_.Caps().dwCaps & kNeededCaps) != kNeededCaps) {
    AskHost(HostQuestionCode::ShortOfVideoMemory);
    return false;
  }

  backInVideoMemory_ = false;
  // This replaces the back buffer, and the new one has no palette yet, hence the second
  // `SetBackBufferPalette`.
  if (const HRESULT result = display_.CreateBackBuffer(size_, false, back_); FAILED(result)) {
    ReportBufferFailure(errors_, result, "back buffer", false,
                        "Creating back buffer failed - Error 1.\n%s");
    return false;
  }
  if (!SetBackBufferPalette()) return false;
  if (CreateZBuffer(driver, false) == ZBufferResult::Done) return true;
  AskHost(HostQuestionCode::ShortOfSystemMemory);
  return false;
}

// Using them

bool WindowBuffers::RestoreLostSurfaces() {
  // Each surface is restored only if it was lost, and the first failure ends the attempt. The back
  // buffer also gets its palette again.
  if (IsLost(front_) && !RestoreFrontBuffer()) return false;
  if (IsLost(back_) && !(errors_.Check(back_->Restore()) && SetBackBufferPalette())) return false;
  return !IsLost(zBuffer_) || errors_.Check(zBuffer_->Restore());
}

// Only a failed `Restore` makes this false. Trouble with the palette or the clearing is reported,
// but the surface counts as restored.
bool WindowBuffers::RestoreFrontBuffer() {
  if (!errors_.Check(front_->Restore())) return false;
  if (palette_) {
    errors_.Check(front_->SetPalette(palette_.Get()), "SetPalette failed on front buffer.\n%s");
  }
  ClearFrontBuffer();
  return true;
}

void WindowBuffers::ClearFrontBuffer() {
  auto front = Sized<DDSURFACEDESC>();
  if (!errors_.Check(
          front_->GetSurfaceDesc(&front),
          "Failure getting the surface description of the front buffer before clearing.\n%s")) {
    return;
  }
  // The fill value must be a pixel in the front buffer's own format, so the background colour is
  // converted with the description just read.
  auto fill = Sized<DDBLTFX>();
  fill.dwFillColor =
      FillWord(RenderSettings().background.colour, ToSurfaceFormat(front.ddpfPixelFormat));
  RECT window = OnScreen(size_.ToRect());
  errors_.Check(front_->Blt(&window, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill),
                "Clearing the front buffer failed.\n%s");
}

// `BltFast` copies unscaled to the top left corner and takes no clipper, and the back buffer has
// none. In system memory `Blt` does the work, where null rectangles mean the whole of both
// surfaces.
void WindowBuffers::CopyToBackBuffer(IDirectDrawSurface& picture) {
  errors_.Check(backInVideoMemory_ ? back_->BltFast(0, 0, &picture, nullptr, DDBLTFAST_WAIT)
                                   : back_->Blt(nullptr, &picture, nullptr, DDBLT_WAIT, nullptr));
}

void WindowBuffers::BlitBackToFront(const PixelRect& area) {
  RECT from{area.left, area.top, area.right, area.bottom}, to = OnScreen(area);
  const HRESULT result = front_->Blt(&to, back_.Get(), &from, DDBLT_WAIT, nullptr);
  // A lost surface is not reported as an error. The front buffer is restored and cleared, and this
  // call does not repeat the copy.
  if (result == DDERR_SURFACELOST) {
    RestoreFrontBuffer();
  } else {
    errors_.Check(result, "Blt of back buffer to front buffer failed.\n%s");
  }
}

// The front buffer is the whole screen, so client coordinates must be moved by the client area's
// origin. With the origin at (200, 100), the area 10, 20, 50, 60 becomes 210, 120, 250, 160.
RECT WindowBuffers::OnScreen(const PixelRect& area) const {
  POINT origin{};
  ClientToScreen(window_, &origin);
  return {origin.x + area.left, origin.y + area.top, origin.x + area.right, origin.y + area.bottom};
}

}  // namespace loomcast
