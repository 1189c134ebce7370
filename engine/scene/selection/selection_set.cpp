/*
 * Keeps the selection as flags in the object records and answers queries by walking the object
 * tree. Selecting goes through `SelectObject`, which applies the scope and any restriction, while
 * snapshots are put back by setting flags directly. The stack holds snapshots, and a restriction
 * is read from its top entry. Changes to flags and stale screen boxes both raise one revision
 * counter, by which a caller can notice them.
 */
#include "engine/scene/selection/selection_set.h"

#include <algorithm>

#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {
namespace {

bool IsLiveAndSelected(const ObjectRecord& object) {
  return object.IsInUse() && IsSelected(object);
}

/// Calls `visit` for each object that is selected or below a selected one and passes the filter, in
/// tree order.
template <class Visit>
void ForEachFiltered(ObjectFilter filter, Visit visit) {
  // An unselected object is stepped into, while a selected one has its whole subtree visited and
  // is then skipped. So if A is selected and so is its child B, B is still visited once.
  ObjectId object = TopLevelHead();
  while (object) {
    const ObjectRecord& record = GetSceneObject(object);
    if (!IsLiveAndSelected(record)) {
      object = record.firstChild ? record.firstChild : NextAfterSubtree(object);
      continue;
    }
    for (ObjectId member : Subtree(object)) {
      if (IsObjectInUse(member) && filter(GetSceneObject(member))) visit(member);
    }
    object = NextAfterSubtree(object);
  }
}

}  // namespace

SelectionSet& Selection() {
  static SelectionSet selection;
  return selection;
}

void SelectionSet::SetSelected(ObjectId object, bool selected) {
  GetSceneObject(object).flags.Set(ObjectFlag::Selected, selected);
  // Rises even when the flag already had this value, and wraps around, so compare revisions for
  // equality only.
  ++revision_;
}

void SelectionSet::SelectObject(ObjectId object, SelectScope scope) {
  if (!IsObjectInUse(object)) return;
  const ObjectId top = GetTopAncestor(object);
  // The search needs a sorted snapshot, which `CopyFilteredList` provides. `restricted_` is set
  // only by a push and cleared by every drop, so the stack is not empty here.
  if (restricted_ && !std::ranges::binary_search(stack_.back(), top)) {
    if (!std::ranges::binary_search(stack_.back(), object)) return;
    // The object was selected at the push but its top ancestor was not, so the wider scope would
    // select something outside the restriction.
    scope = SelectScope::Self;
  }
  if (scope == SelectScope::Self) DeselectSubtree(object);
  SetSelected(scope == SelectScope::Self ? object : top, true);
}

void SelectionSet::SelectOnly(ObjectId object, SelectScope scope) {
  DeselectAll();
  SelectObject(object, scope);
}

void SelectionSet::SelectByName(const NameTest& matches, SelectScope scope) {
  for (ObjectId object : ObjectsInUse()) {
    const ObjectRecord& record = GetSceneObject(object);
    // Skipping a flagged object keeps `SelectScope::Self` from clearing the flags below it.
    if (!IsSelected(record) && matches(record.name)) SelectObject(object, scope);
  }
}

void SelectionSet::SelectOnlyMatching(const NameTest& matches, SelectScope scope) {
  DeselectAll();
  SelectByName(matches, scope);
}

void SelectionSet::SelectAllObjects() {
  DeselectAll();
  for (ObjectId object : TopLevelObjects()) {
    const ObjectType type = GetSceneObject(object).type;
    if (type == ObjectType::Mesh || type == ObjectType::Group) {
      // Goes through `SelectObject`, so a restriction still holds here.
      SelectObject(object, SelectScope::Hierarchy);
    }
  }
}

void SelectionSet::DeselectObject(ObjectId object) {
  InvalidateScreenBox(object);
  SetSelected(object, false);
}

void SelectionSet::DeselectSubtree(ObjectId root) {
  for (ObjectId object : Subtree(root)) SetSelected(object, false);
}

void SelectionSet::DeselectAll() {
  for (ObjectId object : ObjectSlots()) SetSelected(object, false);
}

std::vector<ObjectId> SelectionSet::CopyFilteredList(ObjectFilter filter) const {
  std::vector<ObjectId> list;
  ForEachFiltered(filter, [&](ObjectId object) { list.push_back(object); });
  // The walk gives tree order; indices and the binary searches in `SelectObject` rely on ascending
  // handles.
  std::ranges::sort(list);
  return list;
}

int SelectionSet::FilteredCount(ObjectFilter filter) const {
  int count = 0;
  ForEachFiltered(filter, [&](ObjectId) { ++count; });
  return count;
}

ObjectId SelectionSet::FilteredItem(int index, ObjectFilter filter) const {
  const std::vector<ObjectId> list = CopyFilteredList(filter);
  return index >= 0 && index < std::ssize(list) ? list[index] : ObjectId();
}

std::optional<int> SelectionSet::IndexInFiltered(ObjectId object, ObjectFilter filter) const {
  if (!IsInFiltered(object, filter)) return std::nullopt;
  int lower = 0;
  // Counting the smaller handles gives the place in the sorted list without building it: in 3, 7,
  // 9 the object 7 has one below it, hence index 1.
  ForEachFiltered(filter, [&](ObjectId other) { lower += other < object; });
  return lower;
}

bool SelectionSet::IsInFiltered(ObjectId object, ObjectFilter filter) const {
  const auto selected = [](ObjectId id) { return IsLiveAndSelected(GetSceneObject(id)); };
  // Tests the object and its ancestors instead of walking the tree. The ambient object is never in
  // a list, whatever its flags.
  return object != kAmbientObject && IsObjectInUse(object) && filter(GetSceneObject(object)) &&
         (selected(object) || std::ranges::any_of(Ancestors(object), selected));
}

void SelectionSet::RestoreSnapshot(const SelectionSnapshot& snapshot) {
  DeselectAll();
  for (ObjectId object : snapshot) {
    // Bypasses `SelectObject`, so neither a restriction nor a scope alters what was saved.
    if (IsObjectInUse(object)) SetSelected(object, true);
  }
}

int SelectionSet::PushSelection(bool restrict) {
  stack_.push_back(SaveSnapshot());
  restricted_ = restrict;
  return static_cast<int>(stack_.size());
}

std::optional<int> SelectionSet::PopSelection() {
  // The snapshot is passed by reference into the stack, so it must be restored before it is
  // dropped.
  if (!stack_.empty()) RestoreSnapshot(stack_.back());
  return DropTopSelection();
}

std::optional<int> SelectionSet::DropTopSelection() {
  if (stack_.empty()) return std::nullopt;
  stack_.pop_back();
  restricted_ = false;
  return static_cast<int>(stack_.size());
}

// Entries above the wanted one are dropped without being restored. With four entries and a depth
// of 1, two are dropped, then the entry at index 1 is restored and popped, which returns 1. A
// depth at or beyond the size pops just the top.
std::optional<int> SelectionSet::PopSelectionTo(int depth) {
  if (depth < 0) return std::nullopt;
  while (std::ssize(stack_) - 1 > depth) DropTopSelection();
  return PopSelection();
}

void SelectionSet::InvalidateScreenBox(ObjectId object) {
  for (ObjectId member : GroupMembers(object)) {
    GetSceneObject(member).options.Clear(ObjectOption::ScreenBoxValid);
  }
  ++revision_;
}

void SelectionSet::InvalidateObjectAndAncestors(ObjectId object) {
  InvalidateScreenBox(object);
  // Marks each ancestor's own box, without going through the other members of a group.
  for (ObjectId ancestor : Ancestors(object)) {
    GetSceneObject(ancestor).options.Clear(ObjectOption::ScreenBoxValid);
  }
}

void SelectionSet::InvalidateAllScreenBoxes() {
  for (ObjectId object : ObjectSlots()) {
    GetSceneObject(object).options.Clear(ObjectOption::ScreenBoxValid);
  }
  ++revision_;
}

}  // namespace loomcast
