// A DirectDraw object with its Direct3D: what it can do, and whether it has the screen to itself.
//
// Whatever was made with it must be released before it is, because DirectDraw takes its surfaces
// with it. Failures are reported to the log.
#pragma once

#include <memory>

#include "engine/device/direct3d/full_screen.h"
#include "engine/device/direct3d/win32/directx.h"
#include "engine/device/render_device.h"

namespace loomcast {

class DirectDrawDisplay {
 public:
  /// On a separate 3D card if there is one, or else on the desktop's. Null when that fails.
  static std::unique_ptr<DirectDrawDisplay> SetupDirectDraw(D3DErrorLog& errors);

  DirectDrawDisplay(ComPtr<IDirectDraw> directDraw, bool isPrimary, D3DErrorLog& errors);
  ~DirectDrawDisplay() { LeaveFullScreen(); }

  /// Starts Direct3D and fills `Info` anew, which ends the life of its driver records.
  [[nodiscard]] bool Survey(bool onlyFourByThree);
  const DisplayInfo& Info() const { return info_; }
  /// The hardware's. All zero when it does not answer.
  DDCAPS Caps() const;

  IDirect3D2& Direct3D() const { return *direct3D_.Get(); }
  D3DErrorLog& Errors() const { return errors_; }

  // The screen

  [[nodiscard]] bool SetCooperative(HWND window, bool exclusive);
  bool IsExclusive() const { return exclusive_; }
  /// Takes the screen if the desktop does not suit the hardware. False only for a failure.
  [[nodiscard]] bool ConsiderFullScreen(const DeviceInitRecord& init);
  void LeaveFullScreen();

  // Surfaces. These report nothing, but the log keeps their code.

  HRESULT CreateSurface(DDSURFACEDESC description, ComPtr<IDirectDrawSurface>& surface) const;
  HRESULT CreateBackBuffer(PixelSize size, bool inVideoMemory,
                           ComPtr<IDirectDrawSurface>& surface) const;
  /// Video memory that runs out is made up with the non-local kind, where there is any.
  HRESULT CreateZBuffer(PixelSize size, int bits, bool inVideoMemory,
                        ComPtr<IDirectDrawSurface>& surface) const;
  HRESULT CreateClipper(ComPtr<IDirectDrawClipper>& clipper) const;
  /// Null, and reported, when it cannot be made.
  ComPtr<IDirectDrawPalette> CreatePalette(std::array<PALETTEENTRY, 256> entries,
                                           DWORD moreCaps = 0) const;

 private:
  bool ReadDisplayMode();
  bool ListDisplayModes(bool onlyFourByThree);
  bool CreateDirect3D();
  bool ListDrivers();

  bool EnterFullScreen(const FullScreenChoice& choice);
  bool SetDisplayModeTo(const DisplayModeRecord& mode);
  void RestoreDisplayModeNow();
  ProbeResult ProbeBuffers(PixelSize size, const D3DDriverRecord& driver) const;

  D3DErrorLog& errors_;
  ComPtr<IDirectDraw> directDraw_;
  ComPtr<IDirect3D2> direct3D_;
  DisplayInfo info_;
  bool exclusive_ = false;
};

}  // namespace loomcast
