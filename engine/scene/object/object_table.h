// The table of scene objects: access, creation, names and deletion.
//
// An object keeps its handle for life, and a deleted object's slot is used again. References into
// the table last until it next grows.
//
// The table indexes three things: an object's name, its tree links and its `InUse` flag. Change
// those through this header or hierarchy.h, or by storing a whole record; never through a
// reference. Every other field may be changed in place.

#pragma once

#include <cstdint>
#include <optional>
#include <ranges>
#include <string_view>
#include <vector>

#include "engine/core/flags.h"
#include "engine/scene/ids.h"
#include "engine/scene/object/object_record.h"

namespace loomcast {

/// Slots, the ambient object's included.
inline constexpr int kMaxObjects = 0x7FFF;

/// Always there and outside the tree. Its colour is the ambient light.
inline constexpr ObjectId kAmbientObject{0};

/// The object that goes with the model being built.
inline constexpr ObjectId kScratchObject{0xFFFE};

// Access

/// The number of slots, in use or not.
int ObjectCount();

/// Null for a handle that names no slot.
ObjectRecord* ObjectRecordAt(ObjectId object);

/// Never fails: a bad handle gives a blank record (see `BlankRecord`).
ObjectRecord& GetSceneObject(ObjectId object);

std::optional<ObjectRecord> ReadSceneObject(ObjectId object);

/// Stores a whole record, links included, which the caller keeps consistent. False for a bad
/// handle.
bool WriteSceneObject(ObjectId object, const ObjectRecord& record);

/// `WriteSceneObject` as an edit: it marks the scene modified.
bool StoreObjectRecord(ObjectId object, const ObjectRecord& record);

/// Whether the handle names a live object of the table.
bool IsObjectInUse(ObjectId object);

/// The handle of every slot, ascending.
inline auto ObjectSlots() {
  return std::views::iota(0, ObjectCount()) |
         std::views::transform([](int slot) { return ObjectId(slot); });
}

/// The handle of every live object, ascending. Objects may be deleted along the way.
inline auto ObjectsInUse() { return ObjectSlots() | std::views::filter(IsObjectInUse); }

// Creation

enum class CreationFlag : uint32_t {
  KeepDrawColour = 0x01,  ///< Take the drawing colour as it is, not the new-object colour.
  FromScratch = 0x02,     ///< Start from the scratch object; only its colour is replaced.
  Quiet = 0x08,           ///< Do not tell the observer.
  Unnamed = 0x10,
};

/// A new object's defaults: a visible mesh in the drawing colour, with a unique name.
ObjectRecord InitObjectRecord(Flags<CreationFlag> flags = {});

/// Adds an object at the end of the top level and makes it current. It is a mesh, or a group for
/// `ObjectRecord::kNoTypeIndex`. None when the table is full or memory is short.
[[nodiscard]] ObjectId CreateSceneObject(uint16_t typeIndex, Flags<CreationFlag> flags = {});

/// The same in a given slot, which must be free; any slot for none.
[[nodiscard]] ObjectId CreateSceneObjectAt(ObjectId slot, uint16_t typeIndex,
                                           Flags<CreationFlag> flags = {});

/// The lowest free slot, a new one if need be. It stays free until a record that is in use is
/// stored there. None when the table is full or memory is short.
[[nodiscard]] ObjectId NextFreeObjectSlot();

/// Makes room for `count` more slots. False when they would pass the limit or memory is short.
[[nodiscard]] bool GrowObjectTable(int count);

// Names

void SetObjectName(ObjectId object, std::string_view name);

/// The lowest live object of that name, or none.
ObjectId FindObjectByName(std::string_view name);

/// The smallest of "1", "2", ... that no live object has.
ObjectName MakeUniqueObjectName();

// Flags

void ShowObject(ObjectId object);
void HideObject(ObjectId object);
void SetBackFaceCulling(ObjectId object, bool cull);

/// Whether some visible object has a motion path.
bool AnyVisibleScriptedObject();

// Deletion

enum class ScriptNotice { Send, Skip };

/// Deletes an object with its spline shape, but not its model, light or camera. Its children go to
/// the top level and stay where they are in the world. Its parent, if that is an unprotected group,
/// follows it when left empty under an active script, and is dissolved when left with one child
/// under none. Does nothing for the ambient object or one that is not in use.
void DeleteSceneObject(ObjectId object, ScriptNotice notice = ScriptNotice::Send);

/// While one lives, deleting an object that is not a group takes its descendants with it instead
/// of moving them to the top level: the renderer builds temporary objects with children, and
/// removes them whole. Deleting a group still keeps its members.
class ScopedKeepChildrenOnDelete {
 public:
  ScopedKeepChildrenOnDelete();
  ScopedKeepChildrenOnDelete(const ScopedKeepChildrenOnDelete&) = delete;
  ScopedKeepChildrenOnDelete& operator=(const ScopedKeepChildrenOnDelete&) = delete;
  ~ScopedKeepChildrenOnDelete();

  static bool IsRaised() { return depth_ > 0; }

 private:
  static inline int depth_ = 0;
};

// The table as a whole

struct ObjectTableSnapshot {
  std::vector<ObjectRecord> records;
  ObjectId topLevelHead;
};

ObjectTableSnapshot SaveObjectTable();

/// Puts every slot back as it was. Cannot fail, provided that the table was not reset in between.
void RestoreObjectTable(const ObjectTableSnapshot& snapshot);

/// Leaves the ambient object alone in the table. False when memory is short.
[[nodiscard]] bool ResetObjectTable();

}  // namespace loomcast
