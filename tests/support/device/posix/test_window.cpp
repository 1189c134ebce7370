/*
 * Opens test windows on an X server without a visible screen, and reads their pixels back. The
 * first window starts the server, and later ones share its connection through `HiddenScreen`. Each
 * change to a window ends with `XSync`, so the server has handled it before the caller goes on.
 */
#include "tests/support/device/test_window.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <string>

// Xlib defines macros with everyday names, so it comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/posix/x_display.h"

namespace loomcast {
namespace {

Display* StartHiddenScreen() {
  int channel[2];
  if (pipe(channel) != 0) throw std::runtime_error("no pipe");
  const std::string descriptor = std::to_string(channel[1]);
  if (fork() == 0) {
    // Asks the kernel to end the server when the thread that forked it ends, and this survives
    // `execlp`.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Otherwise the server would hold the test's output open, and whoever reads it to the end
    // would wait.
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    execlp("Xvfb", "Xvfb", "-displayfd", descriptor.c_str(), "-screen", "0", "800x600x24",
           "-nolisten", "tcp", nullptr);
    // Reached only if `execlp` failed. `_exit` skips the exit handlers and buffers copied from the
    // parent.
    _exit(1);
  }
  // With this end closed, `read` returns 0 if the server dies, instead of waiting forever.
  close(channel[1]);

  // The server names its display once it is ready.
  std::string name = ":";
  // A server that writes "7" and a newline gives ":7".
  for (char digit; read(channel[0], &digit, 1) == 1 && digit != '\n';) name += digit;
  close(channel[0]);
  setenv("DISPLAY", name.c_str(), 1);
  if (!GetXDisplay()) throw std::runtime_error("Xvfb did not start");
  return GetXDisplay();
}

Display* HiddenScreen() {
  static Display* const display = StartHiddenScreen();
  return display;
}

Window AsX(WindowHandle handle) { return reinterpret_cast<Window>(handle); }

}  // namespace

TestWindow::TestWindow(PixelSize size) : size_(size) {
  Display* const display = HiddenScreen();
  handle_ = reinterpret_cast<WindowHandle>(XCreateSimpleWindow(
      display, DefaultRootWindow(display), 10, 10, size.width, size.height, 0, 0, 0));
  XMapWindow(display, AsX(handle_));
  XSync(display, False);
}

TestWindow::~TestWindow() {
  XDestroyWindow(HiddenScreen(), AsX(handle_));
  XSync(HiddenScreen(), False);
}

void TestWindow::MoveTo(int x, int y) {
  XMoveWindow(HiddenScreen(), AsX(handle_), x, y);
  XSync(HiddenScreen(), False);
}

void TestWindow::Resize(PixelSize size) {
  size_ = size;
  XResizeWindow(HiddenScreen(), AsX(handle_), size.width, size.height);
  XSync(HiddenScreen(), False);
}

Frame TestWindow::Capture() const {
  XImage* const image =
      XGetImage(HiddenScreen(), AsX(handle_), 0, 0, size_.width, size_.height, AllPlanes, ZPixmap);
  Frame frame{size_};
  for (int y = 0; y < size_.height; ++y) {
    for (int x = 0; x < size_.width; ++x) {
      frame.pixels.push_back(Pixel::FromWord(static_cast<uint32_t>(XGetPixel(image, x, y))));
    }
  }
  XDestroyImage(image);
  return frame;
}

}  // namespace loomcast
