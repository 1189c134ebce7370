// Picking objects with a point or a rectangle in the current view, and the screen rectangles that
// the views repaint.
//
// Window coordinates have y growing downwards from the top of the viewport; the picker turns them
// into screen coordinates, y up, with the viewport's bottom. The selection itself is kept by the
// `SelectionSet`, which the picker drives.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/flags.h"
#include "engine/core/pixel_rect.h"
#include "engine/scene/ids.h"
#include "engine/scene/selection/selection_set.h"

namespace loomcast {

enum class PickFlag : unsigned {
  Extend = 1u << 0,  ///< Adds to the selection, or takes away from it.
  Unused = 1u << 1,  ///< Callers pass it; it changes nothing.
  Self = 1u << 2,    ///< Picks the object itself rather than its top ancestor.
};
using PickFlags = Flags<PickFlag>;

/// Where a pick falls. The values index the action table.
enum class PickSituation : uint8_t {
  Outside = 0,           ///< Nothing hit, outside the selection rectangle.
  HitOutside = 1,        ///< Something hit, outside.
  Inside = 2,            ///< Nothing hit, inside.
  HitInside = 3,         ///< Something hit, inside; the hits are not all under the cycle target.
  UnderCycleTarget = 4,  ///< Inside, and every hit is the cycle target or under it.
};

enum class PickAction : uint8_t {
  Nothing = 0,
  DeselectAll = 1,
  SelectHitsOnly = 2,
  AddHits = 3,
  SelectNextOverlapping = 4,
  SwapSelectedForNext = 5,
  SelectNextUp = 6,
};

class Picker {
 public:
  /// With `PickFlag::Extend` and `PickFlag::Self`.
  void SelectAtPoint(int x, int y, PickFlags flags);
  void SelectInRect(const PixelRect& window, PickFlags flags);

  /// Sorts the hits at the point, meshes and lights, nearest first; equal depths keep index order.
  std::vector<ObjectId> ObjectsUnderPoint(int x, int y);

  // In window coordinates, each side moved out by `margin`.

  PixelRect SelectionScreenRect(int margin);
  PixelRect ObjectScreenRect(ObjectId object, int margin);
  /// Right and bottom exclusive, so never inside an empty selection rectangle.
  bool PointInSelectionRect(int x, int y);
  bool RectInsideSelectionRect(const PixelRect& window);

  /// The viewport's bottom becomes the flip base. Every box goes stale.
  void SetViewportRect(const PixelRect& viewport);
  void SetViewportSize(int width, int height) { SetViewportRect({0, 0, width, height}); }

  /// Where a pick in screen coordinates falls. Outside the hierarchy cycle it ends the cycle.
  PickSituation ClassifyPick(const PixelRect& pick, bool self);

 private:
  struct HitAndNext {
    ObjectId selected;  ///< The hit whose candidate is selected, if any.
    ObjectId next;
  };

  PickSituation Classify(const PixelRect& pick, const std::vector<ObjectId>& hits, bool self);
  PixelRect ToScreen(const PixelRect& window) const;
  PixelRect ToWindow(const PixelRect& screen, int margin) const;
  const PixelRect& SelectionRect();
  std::vector<ObjectId> Hits(const PixelRect& pick) const;
  void Pick(const PixelRect& pick, bool isPoint, PickFlags flags);
  HitAndNext FindSelectedHitAndNext(const std::vector<ObjectId>& hits, bool self) const;
  bool HitsUnderCycleTarget(const std::vector<ObjectId>& hits, bool self) const;
  ObjectId NextCandidateUpHierarchy(const std::vector<ObjectId>& hits);

  int viewportTop_ = 0;
  int viewportBottom_ = 0;  ///< The flip base.
  PixelRect selectionRect_;
  std::optional<uint32_t> selectionRectRevision_;  ///< That of the selection when it was computed.

  // The hierarchy cycle of repeated clicks.
  ObjectId cycleCurrent_;
  ObjectId cycleUp_;
  ObjectId cycleBase_;
};

}  // namespace loomcast
