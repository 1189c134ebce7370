#include "addin/win32/dialog/direction_buttons.h"

#include <cstdlib>

#include "addin/resources/resource_ids.h"
#include "addin/win32/module.h"

namespace loomcast {
namespace {

/// A strip has a row for each direction, and these columns.
constexpr int kNormalColumn = 0, kCheckedColumn = 1, kColumns = 2;

/// In pixels of width and height together: how far a control must be off for the large strip.
constexpr int kMisfit = 5;

}  // namespace

std::optional<Direction> DirectionOfControl(int id) {
  if (id < IDC_LEFT || id > IDC_BOTTOM_LEFT) return std::nullopt;
  return static_cast<Direction>(id - IDC_LEFT);
}

void DirectionButtons::Create(HWND dialog) {
  dialog_ = dialog;
  RECT control{};
  GetClientRect(GetDlgItem(dialog, IDC_LEFT), &control);
  const bool smallFits =
      strip_.LoadFromResource(ThisModule(), IDB_SMALL_ARROWS) &&
      std::abs(control.right - CellSize().width) + std::abs(control.bottom - CellSize().height) <
          kMisfit;
  if (!smallFits && !strip_.LoadFromResource(ThisModule(), IDB_LARGE_ARROWS)) return;

  for (int id = IDC_LEFT; id <= IDC_BOTTOM_LEFT; ++id) {
    SetWindowPos(GetDlgItem(dialog, id), nullptr, 0, 0, CellSize().width, CellSize().height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void DirectionButtons::Invalidate() const {
  for (int id = IDC_LEFT; id <= IDC_BOTTOM_LEFT; ++id) {
    InvalidateRect(GetDlgItem(dialog_, id), nullptr, FALSE);
  }
}

void DirectionButtons::DrawItem(const DRAWITEMSTRUCT& item, const DirectionPad& pad) const {
  const std::optional<Direction> direction = DirectionOfControl(static_cast<int>(item.CtlID));
  if (!direction) return;
  const DirectionPad::ButtonState state = pad.StateOf(*direction);
  if (state == DirectionPad::ButtonState::Disabled) {
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
    return;
  }

  // A button looks checked as soon as it is pressed; only the click decides whether it stays so.
  const bool checked =
      state == DirectionPad::ButtonState::Checked || (item.itemState & ODS_SELECTED);
  const PixelSize cell = CellSize();
  const POINT source{(checked ? kCheckedColumn : kNormalColumn) * cell.width,
                     ToUnderlying(*direction) * cell.height};
  // A button draws in its parent's device context, which is not clipped to it.
  const int saved = SaveDC(item.hDC);
  IntersectClipRect(item.hDC, 0, 0, cell.width, cell.height);
  strip_.Draw(item.hDC, {0, 0}, source);
  RestoreDC(item.hDC, saved);
}

PixelSize DirectionButtons::CellSize() const {
  return {strip_.GetDibSize().width / kColumns, strip_.GetDibSize().height / kMaxDirections};
}

}  // namespace loomcast
