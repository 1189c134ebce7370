/*
 * Turns a click or a dragged rectangle into a change of the selection. The pick is flipped to y-up
 * coordinates and tested against the screen boxes of meshes and lights. It is then classified by
 * whether it hit something and lies within the selection's rectangle, and that situation, with the
 * extend flag, looks up the action to run. Clicks depend on earlier ones through the cycle ids,
 * which climb the hierarchy, so classifying a pick is not a pure query: it may end the cycle.
 */
#include "engine/authoring/picking/picker.h"

#include <algorithm>
#include <array>

#include "engine/authoring/picking/screen_boxes.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {
namespace {

/// Indexed by extend, then by the situation.
constexpr std::array<std::array<PickAction, 5>, 2> kPickActions = {{
    {PickAction::DeselectAll, PickAction::SelectHitsOnly, PickAction::Nothing,
     PickAction::SelectNextOverlapping, PickAction::SelectNextUp},
    {PickAction::Nothing, PickAction::AddHits, PickAction::Nothing, PickAction::SwapSelectedForNext,
     PickAction::Nothing},
}};

bool IsPoint(const PixelRect& pick) { return pick.left == pick.right && pick.top == pick.bottom; }

/// A point hits a box on its edges too; a region hits only the boxes that lie wholly inside it.
bool PassesPick(const PixelRect& box, const PixelRect& pick) {
  // The shape decides the test, not the caller: a rectangle of zero size from `SelectInRect` is
  // tested as a point, yet `Pick` still adds every hit rather than the first.
  if (IsPoint(pick)) {
    return box.left <= pick.left && pick.left <= box.right && box.top <= pick.top &&
           pick.top <= box.bottom;
  }
  return box.left >= pick.left && box.right <= pick.right && box.top >= pick.top &&
         box.bottom <= pick.bottom;
}

bool IsLiveAndSelected(ObjectId object) {
  return IsObjectInUse(object) && GetSceneObject(object).flags.Has(ObjectFlag::Selected);
}

/// Its parent, or `fallback` at the top.
ObjectId ParentOr(ObjectId object, ObjectId fallback) {
  const ObjectId parent = GetParentObject(object);
  return parent ? parent : fallback;
}

bool IsAtOrUnder(ObjectId ancestor, ObjectId object) {
  return object == ancestor || IsDescendant(ancestor, object);
}

SelectScope ScopeOf(bool self) { return self ? SelectScope::Self : SelectScope::Hierarchy; }

}  // namespace

PixelRect Picker::ToScreen(const PixelRect& window) const {
  // The flip swaps the two sides, which keeps `top` the smaller y. With the viewport bottom at
  // 480, window rows 100 to 150 become 330 to 380.
  return {window.left, viewportBottom_ - window.bottom, window.right, viewportBottom_ - window.top};
}

PixelRect Picker::ToWindow(const PixelRect& screen, int margin) const {
  return {screen.left - margin, viewportBottom_ - screen.bottom - margin, screen.right + margin,
          viewportBottom_ - screen.top + margin};
}

void Picker::SetViewportRect(const PixelRect& viewport) {
  viewportTop_ = viewport.top;
  viewportBottom_ = viewport.bottom;
  Selection().InvalidateAllScreenBoxes();
}

const PixelRect& Picker::SelectionRect() {
  // The rectangle is kept until the selection's revision changes, so whatever alters a selected
  // object's box must change the revision too.
  if (selectionRectRevision_ == Selection().revision()) return selectionRect_;
  std::optional<PixelRect> rect;
  for (ObjectId object : ObjectsInUse()) {
    if (!IsLiveAndSelected(object)) continue;
    const PixelRect& box = RefreshScreenBox(object);
    rect = rect ? rect->Union(box) : box;
  }
  selectionRect_ = rect.value_or(PixelRect());
  selectionRectRevision_ = Selection().revision();
  return selectionRect_;
}

std::vector<ObjectId> Picker::Hits(const PixelRect& pick) const {
  std::vector<ObjectId> hits;
  for (ObjectId object : ObjectsInUse()) {
    const ObjectType type = GetSceneObject(object).type;
    // Groups are not hit themselves; they are reached as ancestors of their members. The hits keep
    // the order of `ObjectsInUse`, not that of depth.
    if (type != ObjectType::Mesh && type != ObjectType::Light) continue;
    if (PassesPick(RefreshScreenBox(object), pick)) hits.push_back(object);
  }
  return hits;
}

PickSituation Picker::ClassifyPick(const PixelRect& pick, bool self) {
  return Classify(pick, Hits(pick), self);
}

PickSituation Picker::Classify(const PixelRect& pick, const std::vector<ObjectId>& hits,
                               bool self) {
  const PixelRect& selection = SelectionRect();
  // Builds the table index: 1 for a hit, plus 2 when the union with the pick leaves the rectangle
  // unchanged, that is, when the pick lies inside. A hit inside gives 3, or 4 if the hierarchy
  // cycle can take it.
  int situation = hits.empty() ? 0 : 1;
  if (selection.Union(pick) == selection) {
    situation += 2;
    if (HitsUnderCycleTarget(hits, self)) situation = 4;
  }
  // `cycleBase_` may stay, as the next cycle sets it anew when it finds `cycleCurrent_` null.
  if (situation != 4) cycleCurrent_ = cycleUp_ = {};
  return static_cast<PickSituation>(situation);
}

void Picker::SelectAtPoint(int x, int y, PickFlags flags) {
  Pick(ToScreen({x, y, x, y}), /*isPoint=*/true, flags);
}

void Picker::SelectInRect(const PixelRect& window, PickFlags flags) {
  Pick(ToScreen(window), /*isPoint=*/false, flags);
}

void Picker::Pick(const PixelRect& pick, bool isPoint, PickFlags flags) {
  const bool self = flags.Has(PickFlag::Self);
  const std::vector<ObjectId> hits = Hits(pick);
  const PickSituation situation = Classify(pick, hits, self);
  const PickAction action = kPickActions[flags.Has(PickFlag::Extend)][size_t(situation)];
  SelectionSet& selection = Selection();

  switch (action) {
    case PickAction::DeselectAll:
      selection.DeselectAll();
      break;
    case PickAction::SelectHitsOnly:
    case PickAction::AddHits:
      if (action == PickAction::SelectHitsOnly) selection.DeselectAll();
      for (ObjectId hit : hits) {
        selection.SelectObject(hit, ScopeOf(self));
        // A click takes only the first hit, a rectangle all of them.
        if (isPoint) break;
      }
      break;
    case PickAction::SelectNextOverlapping:
      if (isPoint) {
        // Must come before `DeselectAll`, because the search reads the selected flags.
        const ObjectId next = FindSelectedHitAndNext(hits, self).next;
        selection.DeselectAll();
        selection.SelectObject(next, ScopeOf(self));
      }
      break;
    case PickAction::SwapSelectedForNext: {
      const HitAndNext found = FindSelectedHitAndNext(hits, self);
      if (found.selected) {
        if (self) {
          for (ObjectId child : Children(found.selected)) selection.DeselectSubtree(child);
        }
        selection.DeselectObject(found.selected);
      }
      selection.SelectObject(found.next, ScopeOf(self));
      break;
    }
    case PickAction::SelectNextUp:
      if (isPoint) {
        const ObjectId up = NextCandidateUpHierarchy(hits);
        selection.DeselectAll();
        selection.SelectObject(up, SelectScope::Self);
      }
      break;
    case PickAction::Nothing:
      break;
  }
}

Picker::HitAndNext Picker::FindSelectedHitAndNext(const std::vector<ObjectId>& hits,
                                                  bool self) const {
  const auto isCandidateSelected = [self](ObjectId hit) {
    return IsLiveAndSelected(self ? hit : GetTopAncestor(hit));
  };
  const auto first = std::ranges::find_if(hits, isCandidateSelected);
  if (first == hits.end()) return {{}, hits.empty() ? ObjectId() : hits.front()};

  // Walk on from the first selected hit, round the end, while the hits stay selected.
  const size_t start = size_t(first - hits.begin());
  // `last` trails `at` by one selected hit. With hits A, B, C, D and the candidates of B and C
  // selected, `start` is 1, `last` reaches 2 and `at` stops at 3, giving C to deselect and D to
  // select.
  size_t last = start;
  size_t at = start;
  while (true) {
    at = (at + 1) % hits.size();
    if (at == last || at == start || !isCandidateSelected(hits[at])) break;
    last = at;
  }
  // Back at the start, every candidate is selected, or there is a single hit: nothing is given up
  // and the first hit is named again.
  if (at == start) return {{}, hits[start]};
  return {hits[last], hits[at]};
}

bool Picker::HitsUnderCycleTarget(const std::vector<ObjectId>& hits, bool self) const {
  if (!self) return false;
  // When the next step returns to the base, the base's parent is the target, so hits beside the
  // base under that parent still continue the cycle.
  ObjectId target = cycleUp_ == cycleBase_ ? GetParentObject(cycleBase_) : cycleUp_;
  // With no cycle to go on from, a selected hit or one with a selected top ancestor supplies the
  // target: its top ancestor. No such hit means no cycle.
  if (!target) {
    const auto topSelected = std::ranges::find_if(
        hits, [](ObjectId hit) { return IsLiveAndSelected(GetTopAncestor(hit)); });
    const auto selfSelected = std::ranges::find_if(hits, IsLiveAndSelected);
    if (topSelected != hits.end()) {
      target = GetTopAncestor(*topSelected);
    } else if (selfSelected != hits.end()) {
      target = GetTopAncestor(*selfSelected);
    } else {
      return false;
    }
  }
  return std::ranges::all_of(hits, [target](ObjectId hit) { return IsAtOrUnder(target, hit); });
}

ObjectId Picker::NextCandidateUpHierarchy(const std::vector<ObjectId>& hits) {
  // For a first hit C under P under R, successive calls return C, P, R and then C again: at the
  // top `cycleUp_` falls back to the base.
  if (!cycleCurrent_) {
    cycleCurrent_ = cycleBase_ = hits.empty() ? ObjectId() : hits.front();
    cycleUp_ = cycleUp_ ? ParentOr(cycleUp_, cycleBase_) : GetParentObject(cycleCurrent_);
  } else {
    cycleCurrent_ = cycleUp_;
    cycleUp_ = ParentOr(cycleUp_, cycleBase_);
  }
  return cycleCurrent_;
}

std::vector<ObjectId> Picker::ObjectsUnderPoint(int x, int y) {
  std::vector<ObjectId> hits = Hits(ToScreen({x, y, x, y}));
  std::vector<float> depths;
  for (ObjectId hit : hits) depths.push_back(ObjectDepth(hit));
  std::vector<size_t> order(hits.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indices so that each depth is computed once: depths 5, 2, 5 give the order 1, 0, 2.
  std::ranges::stable_sort(order, {}, [&](size_t i) { return depths[i]; });
  std::vector<ObjectId> sorted;
  for (size_t i : order) sorted.push_back(hits[i]);
  return sorted;
}

PixelRect Picker::SelectionScreenRect(int margin) { return ToWindow(SelectionRect(), margin); }

PixelRect Picker::ObjectScreenRect(ObjectId object, int margin) {
  return ToWindow(RefreshScreenBox(object), margin);
}

bool Picker::PointInSelectionRect(int x, int y) {
  const PixelRect& rect = SelectionRect();
  const int screenY = viewportBottom_ - y;
  return rect.left <= x && x < rect.right && rect.top <= screenY && screenY < rect.bottom;
}

bool Picker::RectInsideSelectionRect(const PixelRect& window) {
  const PixelRect& rect = SelectionRect();
  // Unlike the point test, this one includes all the edges: a rectangle equal to the selection's
  // counts as inside.
  return rect.Union(ToScreen(window)) == rect;
}

}  // namespace loomcast
