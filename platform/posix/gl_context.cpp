/*
 * Provides OpenGL contexts through EGL, for an X11 window or for a bitmap in memory. OpenWindow
 * and OpenBitmap both call Open for the display, config and context, then add the surface; drawing
 * goes between MakeCurrent and ReleaseCurrent, with Present before the release. Whether pixels_ is
 * empty tells the two kinds apart: a window swaps its buffers, a bitmap copies the frame into
 * pixels_.
 */
#include "platform/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <vector>

#include "platform/opengl.h"
#include "platform/posix/x_display.h"

namespace loomcast {
namespace {

class EglContext final : public GlContext {
 public:
  // Also cleans up after a failed open, when the context or the surface may still be null.
  ~EglContext() override {
    if (context_) eglDestroyContext(display_, context_);
    if (surface_) eglDestroySurface(display_, surface_);
  }

  bool OpenWindow(WindowHandle window) {
    if (!GetXDisplay() || !Open(EGL_PLATFORM_X11_KHR, GetXDisplay(), EGL_WINDOW_BIT)) return false;
    surface_ = eglCreateWindowSurface(display_, config_,
                                      reinterpret_cast<EGLNativeWindowType>(window), nullptr);
    return surface_ != EGL_NO_SURFACE;
  }

  bool OpenBitmap(int width, int height) {
    // The surfaceless platform needs no display server.
    if (!Open(EGL_PLATFORM_SURFACELESS_MESA, nullptr, EGL_PBUFFER_BIT)) return false;
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display_, config_, size);
    if (surface_ == EGL_NO_SURFACE) return false;
    width_ = width;
    height_ = height;
    // The size_t factor comes first so that the product is not computed in int.
    pixels_.resize(size_t{4} * width * height);
    return true;
  }

  bool IsAccelerated() const override { return pixels_.empty(); }
  bool SwapsByExchange() const override { return false; }

  bool MakeCurrent() override {
    // One binding is remembered, so a second call before ReleaseCurrent would replace the host's
    // with this context's own.
    previous_ = {eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW),
                 eglGetCurrentSurface(EGL_READ), eglGetCurrentContext()};
    return eglMakeCurrent(display_, surface_, surface_, context_);
  }

  void ReleaseCurrent() override {
    // With no earlier context, previous_.display is EGL_NO_DISPLAY, which eglMakeCurrent rejects;
    // display_ with no surfaces and no context releases the thread instead.
    eglMakeCurrent(previous_.context ? previous_.display : display_, previous_.draw, previous_.read,
                   previous_.context);
  }

  void Present() override {
    if (pixels_.empty()) {
      eglSwapBuffers(display_, surface_);
    } else {
      // OpenGL delivers the bottom row first, the order that BitmapPixels promises, and four-byte
      // pixels need no padding at the default pack alignment.
      glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, pixels_.data());
    }
  }

  std::span<const uint8_t> BitmapPixels() const override { return pixels_; }

 private:
  struct Binding {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface draw = EGL_NO_SURFACE, read = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
  };

  // A display is shared by all its contexts, so it is never terminated.
  bool Open(EGLenum platform, void* nativeDisplay, EGLint surfaceType) {
    display_ = eglGetPlatformDisplay(platform, nativeDisplay, nullptr);
    // Initialising a display again has no effect, so a later context can share it. A display that
    // was not found fails here too.
    if (!eglInitialize(display_, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API)) return false;
    // clang-format off
    const EGLint wanted[] = {EGL_SURFACE_TYPE, surfaceType,
                             EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_BUFFER_SIZE, 24,
                             EGL_DEPTH_SIZE, 24,
                             EGL_NONE};
    // clang-format on
    EGLint found = 0;
    // eglChooseConfig also succeeds when nothing matches, hence the test of found.
    if (!eglChooseConfig(display_, wanted, &config_, 1, &found) || found == 0) return false;
    context_ = eglCreateContext(display_, config_, EGL_NO_CONTEXT, nullptr);
    return context_ != EGL_NO_CONTEXT;
  }

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
  Binding previous_;
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;  ///< Empty for a window.
};

}  // namespace

std::unique_ptr<GlContext> GlContext::ForWindow(WindowHandle window) {
  auto context = std::make_unique<EglContext>();
  return context->OpenWindow(window) ? std::move(context) : nullptr;
}

std::unique_ptr<GlContext> GlContext::ForBitmap(int width, int height) {
  auto context = std::make_unique<EglContext>();
  // The sizes are tested first, since an empty pixels_ would pass for a window.
  return width > 0 && height > 0 && context->OpenBitmap(width, height) ? std::move(context)
                                                                       : nullptr;
}

}  // namespace loomcast
