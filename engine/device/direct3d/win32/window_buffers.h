// The surfaces behind a window: the screen, a back buffer to draw in, and its Z-buffer.
#pragma once

#include <memory>

#include "engine/device/direct3d/win32/display.h"

namespace loomcast {

/// The palette for a display of 256 colours: the system's own, or else the 3-3-2 one between the
/// colours that Windows reserves.
ComPtr<IDirectDrawPalette> CreateDevicePalette(const DirectDrawDisplay& display,
                                               bool keepSystemColours);

class WindowBuffers {
 public:
  /// Null, with the reason reported, when they cannot be had even in system memory. `palette` is
  /// for a display of 256 colours.
  static std::unique_ptr<WindowBuffers> Create(const DirectDrawDisplay& display,
                                               const D3DDriverRecord& driver, HWND window,
                                               PixelSize size, IDirectDrawPalette* palette);
  ~WindowBuffers();

  PixelSize Size() const { return size_; }
  IDirectDrawSurface& BackBuffer() const { return *back_.Get(); }

  /// Brings back what another program or a change of display mode has taken.
  [[nodiscard]] bool RestoreLostSurfaces();
  /// Fills the back buffer from a surface of its size and format.
  void CopyToBackBuffer(IDirectDrawSurface& picture);
  /// Shows that part of the back buffer, wherever the window is now.
  void BlitBackToFront(const PixelRect& area);

 private:
  enum class ZBufferResult { Done, Failed, OutOfVideoMemory };

  WindowBuffers(const DirectDrawDisplay& display, HWND window, PixelSize size,
                IDirectDrawPalette* palette);

  bool CreateWindowSurfaces(bool hardware);
  bool CreateBackBuffer(bool hardware);
  bool AttachClipper();
  bool SetBackBufferPalette();
  ZBufferResult CreateZBuffer(const D3DDriverRecord& driver, bool inVideoMemory);
  bool RetryInSystemMemory(const D3DDriverRecord& driver);

  bool RestoreFrontBuffer();
  void ClearFrontBuffer();
  RECT OnScreen(const PixelRect& area) const;

  const DirectDrawDisplay& display_;
  D3DErrorLog& errors_;
  const HWND window_;
  const PixelSize size_;

  ComPtr<IDirectDrawPalette> palette_;
  ComPtr<IDirectDrawSurface> front_;
  ComPtr<IDirectDrawSurface> back_;
  ComPtr<IDirectDrawClipper> clipper_;
  ComPtr<IDirectDrawSurface> zBuffer_;
  bool backInVideoMemory_ = false;
};

}  // namespace loomcast
