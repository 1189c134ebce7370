// Makes the add-in's preview visible under Wine.
//
// Wine 8 gives a child window no X window of its own, so what OpenGL and Direct3D draw in one never
// reaches the screen. The add-in is right as it is, and Windows needs none of this.
#pragma once

#include <windows.h>

namespace loomcast::host {

/// While this exists, a preview becomes a pop-up window that lies over its place in the dialog.
class PreviewLifter {
 public:
  PreviewLifter();
  PreviewLifter(const PreviewLifter&) = delete;
  PreviewLifter& operator=(const PreviewLifter&) = delete;
  ~PreviewLifter();

 private:
  HHOOK hook_;
};

/// The lifted preview of `dialog`; null when it has none.
HWND FindPreview(HWND dialog);

}  // namespace loomcast::host
