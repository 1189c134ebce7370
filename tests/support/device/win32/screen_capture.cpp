/*
 * Copies a window's client area from the screen into a `Frame`, so whatever covers the window is
 * captured too.
 */
#include "tests/support/device/win32/screen_capture.h"

#include <windows.h>

namespace loomcast {

Frame CaptureWindow(WindowHandle window) {
  const WindowArea area = GetClientArea(window).value();
  POINT origin{};
  ClientToScreen(reinterpret_cast<HWND>(window), &origin);

  // The negative height puts the top row first, as `Frame` expects.
  const BITMAPINFO info{{sizeof(BITMAPINFOHEADER), area.right, -area.bottom, 1, 32, BI_RGB}};
  const HDC screen = GetDC(nullptr), memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  const HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  SelectObject(memory, section);
  BitBlt(memory, 0, 0, area.right, area.bottom, screen, origin.x, origin.y, SRCCOPY);
  // GDI may batch its calls, so the copy must be flushed before `bits` is read.
  GdiFlush();

  const auto* pixels = static_cast<const Pixel*>(bits);
  Frame frame{{area.right, area.bottom}, {pixels, pixels + area.right * area.bottom}};
  // Goes first, because a bitmap cannot be deleted while it is selected into a device context.
  DeleteDC(memory);
  DeleteObject(section);
  ReleaseDC(nullptr, screen);
  return frame;
}

}  // namespace loomcast
