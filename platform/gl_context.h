// An OpenGL context together with what it draws on: WGL on Windows, EGL on Linux.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/window.h"

namespace loomcast {

class GlContext {
 public:
  /// Double-buffered. Null when the system gives no context.
  static std::unique_ptr<GlContext> ForWindow(WindowHandle window);
  /// Draws into memory.
  static std::unique_ptr<GlContext> ForBitmap(int width, int height);

  virtual ~GlContext() = default;

  /// Whether the pixel format is a driver's, not the system's own software one.
  virtual bool IsAccelerated() const = 0;
  /// Whether the back buffer holds the frame before last after a swap.
  virtual bool SwapsByExchange() const = 0;

  /// Every OpenGL call stands between these two. The host may use OpenGL as well, so releasing
  /// gives the thread back the context that it had.
  [[nodiscard]] virtual bool MakeCurrent() = 0;
  virtual void ReleaseCurrent() = 0;

  /// Shows the frame, or completes it in the bitmap. The context must be current.
  virtual void Present() = 0;

  /// The bitmap as last presented: blue, green, red and a fourth byte, bottom row first.
  virtual std::span<const uint8_t> BitmapPixels() const = 0;
};

}  // namespace loomcast
