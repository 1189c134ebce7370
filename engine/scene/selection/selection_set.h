// Which objects are selected.
//
// The selection itself is a flag in each object record. An object below a selected one is not
// flagged, but counts as selected in the filtered lists.

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/scene/ids.h"
#include "engine/scene/object/object_record.h"

namespace loomcast {

using ObjectFilter = bool (*)(const ObjectRecord&);

inline bool AcceptAnyObject(const ObjectRecord&) { return true; }
inline bool IsNotGroup(const ObjectRecord& object) { return object.type != ObjectType::Group; }
inline bool IsLight(const ObjectRecord& object) { return object.type == ObjectType::Light; }
inline bool IsSelected(const ObjectRecord& object) {
  return object.flags.Has(ObjectFlag::Selected);
}

/// What selecting an object selects.
enum class SelectScope {
  Hierarchy,  ///< Its top ancestor.
  Self,       ///< The object itself; its descendants lose their own flags.
};

/// The flagged objects, ascending.
using SelectionSnapshot = std::vector<ObjectId>;

class SelectionSet {
 public:
  using NameTest = std::function<bool(std::string_view)>;

  // Selecting

  /// Does nothing for an object that is not in use or that a restriction rules out.
  void SelectObject(ObjectId object, SelectScope scope);
  void SelectOnly(ObjectId object, SelectScope scope);
  void SelectByName(const NameTest& matches, SelectScope scope);
  void SelectOnlyMatching(const NameTest& matches, SelectScope scope);
  /// Selects the top-level meshes and groups, and nothing else.
  void SelectAllObjects();

  /// Also marks its screen box stale, and those of a group's members.
  void DeselectObject(ObjectId object);
  void DeselectSubtree(ObjectId root);
  void DeselectAll();

  // Filtered lists: the objects of the tree that are selected or below a selected one and pass a
  // filter, ascending. Every query walks the tree, so copy the list to go through it.

  std::vector<ObjectId> CopyFilteredList(ObjectFilter filter) const;
  int FilteredCount(ObjectFilter filter) const;
  /// None for an index outside the list.
  ObjectId FilteredItem(int index, ObjectFilter filter) const;
  std::optional<int> IndexInFiltered(ObjectId object, ObjectFilter filter) const;
  bool IsInFiltered(ObjectId object, ObjectFilter filter) const;
  bool HasSelection() const { return FilteredCount(IsSelected) > 0; }

  // Snapshots and the stack

  SelectionSnapshot SaveSnapshot() const { return CopyFilteredList(IsSelected); }
  /// Objects that have been deleted since are left out.
  void RestoreSnapshot(const SelectionSnapshot& snapshot);

  /// Saves the selection and returns the new depth. With `restrict`, only the objects selected now,
  /// and those in hierarchies selected now, can be selected until the stack next changes.
  int PushSelection(bool restrict = false);
  /// These return the new depth, or nothing when the stack is empty.
  std::optional<int> PopSelection();
  std::optional<int> DropTopSelection();
  /// Pops back to the selection that was pushed at `depth`, or else the top one.
  std::optional<int> PopSelectionTo(int depth);

  // Screen boxes. Marking a group's box stale marks those of its members too.

  void InvalidateObjectAndAncestors(ObjectId object);
  void InvalidateAllScreenBoxes();

  /// Changes whenever the selection changes or a screen box goes stale.
  uint32_t revision() const { return revision_; }

 private:
  void SetSelected(ObjectId object, bool selected);
  void InvalidateScreenBox(ObjectId object);

  std::vector<SelectionSnapshot> stack_;
  bool restricted_ = false;
  uint32_t revision_ = 0;
};

SelectionSet& Selection();

/// Puts the selection back at the end of a scope.
class SavedSelection {
 public:
  SavedSelection() : snapshot_(Selection().SaveSnapshot()) {}
  ~SavedSelection() { Selection().RestoreSnapshot(snapshot_); }
  SavedSelection(const SavedSelection&) = delete;
  SavedSelection& operator=(const SavedSelection&) = delete;

 private:
  SelectionSnapshot snapshot_;
};

}  // namespace loomcast
