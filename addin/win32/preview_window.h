// The child window of the transition dialog in which the preview plays. Between plays it shows a
// sample slide, and a click plays again.
//
// It shows the one tag state, and has the render device to itself for as long as it exists.
#pragma once

#include <windows.h>

#include <optional>

#include "addin/preview/preview.h"
#include "addin/win32/dib_bitmap.h"

namespace loomcast {

class PreviewWindow {
 public:
  /// `module` holds the two sample slides, among its resources.
  explicit PreviewWindow(HMODULE module) : module_(module) {}
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;
  /// Destroys the window, unless it has gone with its dialog.
  ~PreviewWindow();

  /// Hides the dialog's placeholder control, and takes the largest 4:3 rectangle in its place.
  [[nodiscard]] bool CreateOverPlaceholder(HWND dialog, int placeholderId);

  /// Null while there is no window.
  HWND Handle() const { return window_; }

  /// See `Preview::UpdatePreview`. Returns when the play is over; without a window, at once.
  bool UpdatePreview(Flags<PreviewChange> changes, CullingMode culling = CullingMode::ClosedSolids);

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                          LPARAM lParam) noexcept;
  void LoadSlides();
  void AttachDevice();
  void OnPaint();
  void OnDestroy();

  HMODULE module_;
  HWND window_ = nullptr;
  DibBitmap firstSlide_, secondSlide_;
  PlaybackClock clock_;
  std::optional<Preview> preview_;
};

}  // namespace loomcast
