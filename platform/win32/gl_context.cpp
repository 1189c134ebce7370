/*
 * Creates OpenGL contexts through WGL that draw to a window or to a 32-bit bitmap in memory. Both
 * ways end in Open, which picks a pixel format and creates the context. MakeCurrent and
 * ReleaseCurrent bracket the drawing: the first remembers the context and palette that were
 * current, and the second puts them back for the host. Present belongs between the two, since a
 * window's device context is held only then.
 */
#include "platform/gl_context.h"

#include <windows.h>

#include "platform/display_palette.h"
#include "platform/opengl.h"

namespace loomcast {
namespace {

HPALETTE Create332Palette() {
  // LOGPALETTE declares a single entry, so this struct repeats its layout with room for all 256.
  struct {
    WORD version = 0x300;
    WORD count = 256;
    PALETTEENTRY entries[256];
  } palette;
  for (int i = 0; i < palette.count; ++i) {
    const PaletteColour colour = Palette332Colour(i);
    palette.entries[i] = {colour.red, colour.green, colour.blue, 0};
  }
  return CreatePalette(reinterpret_cast<const LOGPALETTE*>(&palette));
}

class WglContext final : public GlContext {
 public:
  ~WglContext() override {
    if (context_) wglDeleteContext(context_);
    // A window's device context is borrowed and goes back in ReleaseCurrent. The bitmap's is
    // owned, and goes before the section, which cannot be deleted while it is selected there.
    if (!window_ && dc_) DeleteDC(dc_);
    if (section_) DeleteObject(section_);
    if (palette_) DeleteObject(palette_);
  }

  bool OpenWindow(HWND window) {
    window_ = window;
    const HDC dc = GetDC(window);
    const bool opened = dc && Open(dc, PFD_DRAW_TO_WINDOW | PFD_DOUBLEBUFFER, 24);
    ReleaseDC(window, dc);
    return opened;
  }

  bool OpenBitmap(int width, int height) {
    const BITMAPINFO info{{sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB}};
    void* pixels = nullptr;
    dc_ = CreateCompatibleDC(nullptr);
    section_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!dc_ || !section_) return false;
    // Four bytes a pixel leave no padding between rows: 640 by 480 pixels make 1228800 bytes. The
    // view is valid only while the section lives.
    pixels_ = {static_cast<const uint8_t*>(pixels), size_t{4} * width * height};
    SelectObject(dc_, section_);
    return Open(dc_, PFD_DRAW_TO_BITMAP, 32);
  }

  bool IsAccelerated() const override { return (formatFlags_ & PFD_GENERIC_FORMAT) == 0; }
  bool SwapsByExchange() const override { return (formatFlags_ & PFD_SWAP_EXCHANGE) != 0; }

  bool MakeCurrent() override {
    if (window_ && !(dc_ = GetDC(window_))) return false;
    if (palette_) {
      previousPalette_ = SelectPalette(dc_, palette_, FALSE);
      RealizePalette(dc_);
    }
    previousDc_ = wglGetCurrentDC();
    previousContext_ = wglGetCurrentContext();
    if (wglMakeCurrent(dc_, context_)) return true;
    // Undoes the palette and the device context taken above, so a caller has nothing to release
    // after a failure.
    ReleaseCurrent();
    return false;
  }

  void ReleaseCurrent() override {
    // With no earlier context, a null one is set, which leaves the thread without any; dc_ then
    // fills in for the missing device context.
    wglMakeCurrent(previousContext_ ? previousDc_ : dc_, previousContext_);
    if (palette_) SelectPalette(dc_, previousPalette_, FALSE);
    if (window_) ReleaseDC(window_, dc_);
  }

  void Present() override {
    if (window_) {
      SwapBuffers(dc_);
    } else {
      // A bitmap has no back buffer to swap. OpenGL and GDI may both still have work queued, which
      // must be done before the pixels are read.
      glFinish();
      GdiFlush();
    }
  }

  std::span<const uint8_t> BitmapPixels() const override { return pixels_; }

 private:
  /// Takes whatever format comes nearest. A window keeps its first format for life, so failing to
  /// set one is no reason to give up.
  bool Open(HDC dc, DWORD flags, BYTE colourBits) {
    PIXELFORMATDESCRIPTOR format{.nSize = sizeof format,
                                 .nVersion = 1,
                                 .dwFlags = flags | PFD_SUPPORT_OPENGL,
                                 .iPixelType = PFD_TYPE_RGBA,
                                 .cColorBits = colourBits,
                                 .cDepthBits = 32};
    const int index = ChoosePixelFormat(dc, &format);
    SetPixelFormat(dc, index, &format);
    // The request is overwritten with what the format really offers; IsAccelerated and
    // SwapsByExchange go by these flags.
    DescribePixelFormat(dc, index, sizeof format, &format);
    formatFlags_ = format.dwFlags;

    // With 256 colours on the display, RGBA drawing needs a matching palette, which MakeCurrent
    // then selects.
    if (GetDeviceCaps(dc, BITSPIXEL) == 8) palette_ = Create332Palette();
    context_ = wglCreateContext(dc);
    return context_ != nullptr;
  }

  HWND window_ = nullptr;
  HDC dc_ = nullptr;  ///< The bitmap's for life, or the window's while the context is current.
  HBITMAP section_ = nullptr;
  std::span<const uint8_t> pixels_;
  HPALETTE palette_ = nullptr;
  HGLRC context_ = nullptr;
  DWORD formatFlags_ = 0;

  HDC previousDc_ = nullptr;
  HGLRC previousContext_ = nullptr;
  HPALETTE previousPalette_ = nullptr;
};

}  // namespace

std::unique_ptr<GlContext> GlContext::ForWindow(WindowHandle window) {
  auto context = std::make_unique<WglContext>();
  return context->OpenWindow(reinterpret_cast<HWND>(window)) ? std::move(context) : nullptr;
}

std::unique_ptr<GlContext> GlContext::ForBitmap(int width, int height) {
  auto context = std::make_unique<WglContext>();
  // Zero and negative sizes are turned away first, because OpenBitmap computes its byte count
  // unsigned.
  return width > 0 && height > 0 && context->OpenBitmap(width, height) ? std::move(context)
                                                                       : nullptr;
}

}  // namespace loomcast
