/*
 * Answers the engine's window questions over one X connection, which the first call that needs it
 * opens and the later ones share. Message text goes to the standard error instead of a window.
 */
#include "platform/window.h"

#include <X11/Xlib.h>

#include <iostream>

#include "platform/posix/x_display.h"

namespace loomcast {

Display* GetXDisplay() {
  static Display* display = nullptr;
  // A failed open leaves the pointer null, so the next call tries again.
  if (!display && (display = XOpenDisplay(nullptr))) {
    // By default Xlib ends the process over a window that is gone.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  return display;
}

std::optional<WindowArea> GetClientArea(WindowHandle window) {
  XWindowAttributes attributes;
  Display* const display = GetXDisplay();
  if (!display || !XGetWindowAttributes(display, reinterpret_cast<Window>(window), &attributes)) {
    return std::nullopt;
  }
  return WindowArea{0, 0, attributes.width, attributes.height};
}

std::optional<WindowArea> GetClipArea(DeviceContextHandle) { return std::nullopt; }

void ShowMessageBox(std::string_view text, std::string_view title, WindowHandle) {
  std::cerr << title << ": " << text << '\n';
}

}  // namespace loomcast
