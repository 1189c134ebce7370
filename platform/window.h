// The little that the engine needs to know of its host's windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace loomcast {

/// An `HWND` on Windows, and the id of an X window on Linux. The host owns the window.
using WindowHandle = struct NativeWindow*;
/// An `HDC` on Windows. Linux has nothing of the kind.
using DeviceContextHandle = struct NativeDeviceContext*;

/// In the window's client area, with y pointing down.
struct WindowArea {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

/// Nothing once the window has been destroyed.
[[nodiscard]] std::optional<WindowArea> GetClientArea(WindowHandle window);

/// What `context` is clipped to; nothing unless that is a single rectangle.
[[nodiscard]] std::optional<WindowArea> GetClipArea(DeviceContextHandle context);

/// Shows `text` and waits for the user's OK. On Linux it goes to the standard error.
void ShowMessageBox(std::string_view text, std::string_view title, WindowHandle owner = nullptr);

}  // namespace loomcast
