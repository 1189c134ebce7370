/*
 * Puts a child window in place of a dialog control and runs the preview in it. Creation attaches
 * the render device and loads the sample slides twice over: as data for `Preview`, which plays
 * them, and as GDI pictures, which `OnPaint` shows between plays. The window finds its object
 * through its user data, which is set after creation and cleared on destruction. `window_` follows
 * the same course, so that a dialog may destroy the window before the object goes.
 */
#include "addin/win32/preview_window.h"

#include <utility>

#include "addin/engine_lifetime.h"
#include "addin/preview/engine_host.h"
#include "addin/resources/resource_ids.h"
#include "addin/win32/player.h"
#include "addin/win32/registry.h"
#include "engine/core/scope_guard.h"
#include "engine/image/fit.h"

namespace loomcast {
namespace {

constexpr char kWindowClass[] = "LoomcastPreview";

// Unknown when the player's folder is. The folder already ends in a backslash, so the file name
// can simply be appended.
std::optional<std::string> PreviewPicturePath() {
  std::optional<std::string> path = GetAppFolder(kPlayerProgram);
  if (path) *path += "PREVIEW.BMP";
  return path;
}

/// The largest slide that fits the middle of a control, in its dialog's client area.
PixelRect FitSlideInto(HWND control) {
  RECT place{};
  GetWindowRect(control, &place);
  // Turns both corners from screen coordinates into those of the parent's client area, which the
  // child window is placed in.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
  const PixelSize room{place.right - place.left, place.bottom - place.top};
  const PixelRect fitted =
      FitRectangle(kShowFrame.ToRect(), 1, room.ToRect(), 1, FitMode::Letterbox).destination;
  // Centres the slide in the space left over: a control of 420 by 300 holds a 4:3 slide of 400 by
  // 300, which moves right by (420 - 400) / 2 = 10 and down by 0.
  const int32_t left = place.left + (room.width - fitted.Width()) / 2;
  const int32_t top = place.top + (room.height - fitted.Height()) / 2;
  return {left, top, left + fitted.Width(), top + fitted.Height()};
}

}  // namespace

PreviewWindow::~PreviewWindow() {
  // Sends WM_DESTROY before it returns, so `OnDestroy` runs while the members still exist. The
  // window must go first, since a class with a live window cannot be unregistered.
  if (window_) DestroyWindow(window_);
  // A class that outlived the library would call into nothing.
  UnregisterClassA(kWindowClass, module_);
}

bool PreviewWindow::CreateOverPlaceholder(HWND dialog, int placeholderId) {
  const HWND placeholder = GetDlgItem(dialog, placeholderId);
  if (window_ || !placeholder) return false;
  const PixelRect place = FitSlideInto(placeholder);
  ShowWindow(placeholder, SW_HIDE);
  MoveWindow(placeholder, place.left, place.top, place.Width(), place.Height(), FALSE);

  const WNDCLASSA windowClass{.lpfnWndProc = WindowProcedure,
                              .hInstance = module_,
                              .hCursor = LoadCursor(nullptr, IDC_ARROW),
                              .lpszClassName = kWindowClass};
  // The result can be ignored: without a registered class, the creation below fails and reports
  // it.
  RegisterClassA(&windowClass);
  window_ = CreateWindowA(kWindowClass, nullptr,
                          WS_CHILD | WS_VISIBLE | WS_BORDER | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                          place.left, place.top, place.Width(), place.Height(), dialog,
                          reinterpret_cast<HMENU>(IDC_PREVIEW), module_, nullptr);
  if (!window_) return false;
  // Messages sent during creation find no object yet and get the default handling.
  SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  AttachDevice();
  LoadSlides();
  return true;
}

void PreviewWindow::AttachDevice() {
  RenderDevice* const device = GetInitializedDevice();
  if (!device) return;
  // Without a device that draws, the window still shows its slides.
  static_cast<void>(device->AttachWindow(reinterpret_cast<WindowHandle>(window_)));
  // Changes a copy of the current options, so that the other settings stay as they are.
  DeviceOptions options = device->GetOptions();
  if (options.accelerated) options.textureFilter = TextureFilter::Linear;
  device->SetOptions(options);
}

void PreviewWindow::LoadSlides() {
  PreviewSlides slides{ReadDibResource(module_, IDB_FIRST_SLIDE),
                       ReadDibResource(module_, IDB_SECOND_SLIDE), PreviewPicturePath()};
  // A slide that does not load draws nothing.
  static_cast<void>(firstSlide_.LoadFromResource(module_, IDB_FIRST_SLIDE));
  // The picture in the player's folder takes precedence, and the resource steps in when that is
  // unknown or does not load. This has to come before `slides` is moved from below.
  if (!slides.secondFile || !secondSlide_.LoadFromFile(*slides.secondFile)) {
    static_cast<void>(secondSlide_.LoadFromResource(module_, IDB_SECOND_SLIDE));
  }
  preview_.emplace(GetTagState(), TransitionFolder(GetTransitionsFolder()), std::move(slides),
                   clock_);
}

bool PreviewWindow::UpdatePreview(Flags<PreviewChange> changes, CullingMode culling) {
  if (!window_ || !preview_ || !preview_->UpdatePreview(changes, culling)) return false;
  // The play has ended and left its last picture, so a repaint brings back the slide.
  InvalidateRect(window_, nullptr, TRUE);
  return true;
}

void PreviewWindow::OnPaint() {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(window_, &paint);
  // Even when nothing is drawn, the paint must be begun and ended. Otherwise the area would stay
  // invalid and Windows would keep sending WM_PAINT.
  const ScopeGuard endPaint([&] { EndPaint(window_, &paint); });
  if (!preview_ || preview_->IsPlaying()) return;

  RECT client{};
  GetClientRect(window_, &client);
  // The default mode darkens a picture that it shrinks.
  SetStretchBltMode(dc, COLORONCOLOR);
  const DibBitmap& slide =
      preview_->Order() == PreviewOrder::FirstGoesOut ? firstSlide_ : secondSlide_;
  slide.DrawDibBitmap(dc, {}, {}, {client.right, client.bottom});
}

void PreviewWindow::OnDestroy() {
  // Messages that follow WM_DESTROY, such as WM_NCDESTROY, then no longer reach the object.
  SetWindowLongPtrA(std::exchange(window_, nullptr), GWLP_USERDATA, 0);
  if (RenderDevice* device = GetHostRenderDevice()) device->Detach();
}

LRESULT PreviewWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                       LPARAM lParam) noexcept try {
  if (auto* self = reinterpret_cast<PreviewWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA))) {
    switch (message) {
      case WM_PAINT:
        self->OnPaint();
        return 0;
      case WM_LBUTTONDOWN:
        // No change is passed, as the click just repeats the play. Default handling follows once
        // that is over.
        self->UpdatePreview({});
        break;
      case WM_DESTROY:
        self->OnDestroy();
        break;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
} catch (...) {
  // Nothing may unwind through Windows. The message goes unanswered.
  return 0;
}

}  // namespace loomcast
