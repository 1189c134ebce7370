/*
 * Opens borderless windows that the default window procedure serves, and reads them back from the
 * screen. No message loop runs in the background, so creating, moving and resizing each end in
 * `Settle`, which handles the waiting messages.
 */
#include "tests/support/device/test_window.h"

#include <windows.h>

#include "tests/support/device/win32/screen_capture.h"

namespace loomcast {
namespace {

HWND AsHwnd(WindowHandle handle) { return reinterpret_cast<HWND>(handle); }

/// Lets the window appear or move before anything is drawn in it.
void Settle() {
  // The pauses give the system time to post more messages between rounds, at least about 10 ms in
  // all.
  for (int round = 0; round < 5; ++round) {
    for (MSG message; PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);) DispatchMessageA(&message);
    Sleep(2);
  }
}

}  // namespace

TestWindow::TestWindow(PixelSize size) : size_(size) {
  const WNDCLASSA windowClass{.lpfnWndProc = DefWindowProcA, .lpszClassName = "TestWindow"};
  // Fails from the second window on, when the class is already registered and can be used as it
  // is.
  RegisterClassA(&windowClass);
  handle_ = reinterpret_cast<WindowHandle>(CreateWindowA(
      windowClass.lpszClassName, "", WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 10,
      10, size.width, size.height, nullptr, nullptr, nullptr, nullptr));
  Settle();
}

TestWindow::~TestWindow() { DestroyWindow(AsHwnd(handle_)); }

void TestWindow::MoveTo(int x, int y) {
  MoveWindow(AsHwnd(handle_), x, y, size_.width, size_.height, TRUE);
  Settle();
}

void TestWindow::Resize(PixelSize size) {
  size_ = size;
  // `SWP_NOMOVE` makes the two zeros for the position count for nothing.
  SetWindowPos(AsHwnd(handle_), nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER);
  Settle();
}

Frame TestWindow::Capture() const { return CaptureWindow(handle_); }

}  // namespace loomcast
