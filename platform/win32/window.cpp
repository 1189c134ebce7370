/*
 * Answers the engine's window questions with Win32 calls and hands their rectangles on as
 * WindowArea.
 */
#include "platform/window.h"

#include <windows.h>

#include <string>

namespace loomcast {
namespace {

WindowArea ToArea(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

}  // namespace

std::optional<WindowArea> GetClientArea(WindowHandle window) {
  RECT rect;
  if (!GetClientRect(reinterpret_cast<HWND>(window), &rect)) return std::nullopt;
  return ToArea(rect);
}

std::optional<WindowArea> GetClipArea(DeviceContextHandle context) {
  RECT rect;
  // An empty region, one of several rectangles and an error all give nothing, so a caller cannot
  // tell them apart.
  if (GetClipBox(reinterpret_cast<HDC>(context), &rect) != SIMPLEREGION) return std::nullopt;
  return ToArea(rect);
}

void ShowMessageBox(std::string_view text, std::string_view title, WindowHandle owner) {
  MessageBoxA(reinterpret_cast<HWND>(owner), std::string(text).c_str(), std::string(title).c_str(),
              MB_OK);
}

}  // namespace loomcast
