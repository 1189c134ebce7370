// The look of the direction pad: owner-drawn buttons, each showing a cell of a strip of arrows.
#pragma once

#include <windows.h>

#include <optional>

#include "addin/dialog/direction_pad.h"
#include "addin/win32/dib_bitmap.h"

namespace loomcast {

/// Nothing unless the control is one of the pad's.
std::optional<Direction> DirectionOfControl(int id);

class DirectionButtons {
 public:
  /// Takes the strip that suits the dialog's font, and makes the buttons one cell in size.
  void Create(HWND dialog);

  void Invalidate() const;
  void DrawItem(const DRAWITEMSTRUCT& item, const DirectionPad& pad) const;

 private:
  PixelSize CellSize() const;

  HWND dialog_ = nullptr;
  DibBitmap strip_;
};

}  // namespace loomcast
