// A real top-level window without a border, whose pixels can be read from the screen.
#pragma once

#include "platform/window.h"
#include "tests/support/device/frame.h"

namespace loomcast {

class TestWindow {
 public:
  /// On Linux the first window starts a hidden X server, which ends with the process.
  explicit TestWindow(PixelSize size);
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  ~TestWindow();

  WindowHandle Handle() const { return handle_; }
  void MoveTo(int x, int y);
  void Resize(PixelSize size);
  Frame Capture() const;

 private:
  PixelSize size_;
  WindowHandle handle_;
};

}  // namespace loomcast
