/*
 * Stores objects in a pool of slots, where a handle is the slot's index, and keeps derived data
 * beside them: name buckets, hints for the lowest free slot and number, and a flag that the tree
 * index is stale. `WriteSceneObject` is where a stored record and this data are brought into step,
 * so creation, renaming and restoring all pass through it. Creation picks a slot, stores a record
 * without links, and only then links it into the tree. The scratch object lives outside the pool
 * and is not indexed.
 */
#include "engine/scene/object/object_table.h"

#include <algorithm>
#include <functional>

#include "engine/core/text.h"
#include "engine/scene/hooks.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/draw_colour.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_store.h"
#include "engine/scene/scene.h"
#include "engine/scene/table_growth.h"

namespace loomcast {
namespace {

constexpr int kInitialCapacity = 100;
constexpr int kMinGrowthStep = 20;

ObjectId& BucketOf(std::string_view name) {
  auto& buckets = Objects().nameBuckets;
  return buckets[std::hash<std::string_view>()(name) % buckets.size()];
}

// Puts the object at the front of its bucket, so a bucket's order follows the latest indexing and
// not the handles.
void IndexName(ObjectId object, ObjectSlot& slot) {
  ObjectId& first = BucketOf(slot.record.name);
  slot.previousInBucket = {};
  slot.nextInBucket = first;
  if (ObjectSlot* next = Objects().Find(first)) next->previousInBucket = object;
  first = object;
}

// Must run while the slot still holds the old name, since that name leads to the bucket. A slot
// with no previous neighbour is the first, so the bucket itself is made to point past it.
void ForgetName(const ObjectSlot& slot) {
  ObjectStore& store = Objects();
  const std::string_view name = slot.record.name;
  ObjectSlot* previous = store.Find(slot.previousInBucket);
  (previous ? previous->nextInBucket : BucketOf(name)) = slot.nextInBucket;
  if (ObjectSlot* next = store.Find(slot.nextInBucket)) {
    next->previousInBucket = slot.previousInBucket;
  }

  // Gives a freed number back. With the hint at 12, forgetting the name "7" lowers it to 7. The
  // hint may be too low without harm, as `MakeUniqueObjectName` checks each number; too high, and
  // it would pass over free ones.
  const int number = ParseInteger(name).value_or(0);
  if (number > 0) store.firstMaybeFreeNumber = std::min(store.firstMaybeFreeNumber, number);
}

bool HaveSameLinks(const ObjectRecord& a, const ObjectRecord& b) {
  return a.backLink == b.backLink && a.nextSibling == b.nextSibling && a.firstChild == b.firstChild;
}

bool AppendSlot() {
  RecordPool<ObjectSlot>& slots = Objects().slots;
  // Grows by an eighth once that exceeds the minimum: 20 more at 100 slots, 100 more at 800.
  const int step = std::max(kMinGrowthStep, ObjectCount() / 8);
  return ReserveInSteps(slots, 1, step, kMaxObjects) && slots.Append(ObjectSlot());
}

/// Drops every slot and what was derived from them, but not the memory.
void EmptyTable() {
  ObjectStore& store = Objects();
  store.slots.Truncate(0);
  store.firstMaybeFreeSlot = 0;
  store.topLevelHead = {};
  store.treeIndexStale = true;
  // Handles left here would name slots again as soon as the table refills, and lead searches to
  // the wrong objects.
  store.nameBuckets.fill({});
  store.firstMaybeFreeNumber = 1;
}

}  // namespace

ObjectStore& Objects() {
  static ObjectStore store;
  return store;
}

int ObjectCount() { return static_cast<int>(Objects().slots.size()); }

ObjectRecord* ObjectRecordAt(ObjectId object) {
  ObjectSlot* slot = Objects().Find(object);
  return slot ? &slot->record : nullptr;
}

ObjectRecord& GetSceneObject(ObjectId object) {
  if (ObjectRecord* record = ObjectRecordAt(object)) return *record;
  if (object == kScratchObject) return Objects().scratch;
  return Objects().blank.Get(!object);
}

std::optional<ObjectRecord> ReadSceneObject(ObjectId object) {
  if (object != kScratchObject && !ObjectRecordAt(object)) return std::nullopt;
  return GetSceneObject(object);
}

bool WriteSceneObject(ObjectId object, const ObjectRecord& record) {
  ObjectStore& store = Objects();
  if (object == kScratchObject) {
    store.scratch = record;
    return true;
  }
  ObjectSlot* slot = store.Find(object);
  if (!slot) return false;

  // A reference into the slot, so every comparison with the old record has to come before the
  // assignment below.
  const ObjectRecord& old = slot->record;
  // Only live objects are in the buckets, so going into or out of use counts as a renaming even
  // when the name stays the same.
  const bool renamed = old.IsInUse() != record.IsInUse() || old.name != record.name;
  if (renamed && old.IsInUse()) ForgetName(*slot);
  if (!HaveSameLinks(old, record)) store.treeIndexStale = true;
  if (!record.IsInUse()) {
    store.firstMaybeFreeSlot = std::min<int>(store.firstMaybeFreeSlot, object.Index());
  }
  slot->record = record;
  if (renamed && record.IsInUse()) IndexName(object, *slot);
  return true;
}

bool StoreObjectRecord(ObjectId object, const ObjectRecord& record) {
  if (!WriteSceneObject(object, record)) return false;
  MarkSceneModified();
  return true;
}

bool IsObjectInUse(ObjectId object) {
  const ObjectRecord* record = ObjectRecordAt(object);
  return record && record->IsInUse();
}

ObjectRecord InitObjectRecord(Flags<CreationFlag> flags) {
  ObjectRecord record;
  // The name is not reserved: until the record is stored, another call gives the same one.
  if (!flags.Has(CreationFlag::Unnamed)) record.name = MakeUniqueObjectName();
  record.flags = {ObjectFlag::Visible, ObjectFlag::InUse};
  record.colour = GetDrawColour();
  record.shadingMode = ShadingMode::PerPixel;
  record.normalMode = NormalMode::Smooth;
  record.highlightStrength = 0.9f;
  record.highlightSize = 5.9986f;
  record.spareIndex = 0xFFFF;
  return record;
}

ObjectId CreateSceneObject(uint16_t typeIndex, Flags<CreationFlag> flags) {
  return CreateSceneObjectAt({}, typeIndex, flags);
}

ObjectId CreateSceneObjectAt(ObjectId slot, uint16_t typeIndex, Flags<CreationFlag> flags) {
  const ObjectId object = slot ? slot : NextFreeObjectSlot();
  // Catches a full table as well, since `NextFreeObjectSlot` then gives a handle that names no
  // slot.
  if (!ObjectRecordAt(object) || IsObjectInUse(object)) return {};

  if (!flags.Has(CreationFlag::KeepDrawColour)) SetDrawColourFromOptions();
  ObjectRecord record =
      flags.Has(CreationFlag::FromScratch) ? Objects().scratch : InitObjectRecord(flags);
  // The scratch record may lack this flag, and without it the slot would still count as free.
  record.flags.Set(ObjectFlag::InUse);
  record.colour = GetDrawColour();
  record.typeIndex = typeIndex;
  if (typeIndex == ObjectRecord::kNoTypeIndex) record.type = ObjectType::Group;
  // Links copied from the scratch record would point at unrelated objects. `LinkAsLastChild` sets
  // the real ones once the record is stored.
  record.backLink = record.nextSibling = record.firstChild = {};
  StoreObjectRecord(object, record);
  LinkAsLastChild({}, object);

  SetCurrentObjectHandle(object);
  if (!flags.Has(CreationFlag::Quiet)) Observer().NoteSceneChange(SceneChange::Created, object);
  return object;
}

ObjectId NextFreeObjectSlot() {
  ObjectStore& store = Objects();
  // A reference, so the search moves the hint itself. With slots 0 to 4 in use and 2 then freed,
  // the hint drops to 2 and that slot is given; once it is filled, the next search runs on to 5
  // and appends.
  int& slot = store.firstMaybeFreeSlot;
  while (slot < ObjectCount() && store.slots[slot].record.IsInUse()) ++slot;
  if (slot == ObjectCount() && !AppendSlot()) return {};
  return ObjectId(slot);
}

bool GrowObjectTable(int count) {
  return count <= 0 || ReserveInSteps(Objects().slots, count, kMinGrowthStep, kMaxObjects);
}

void SetObjectName(ObjectId object, std::string_view name) {
  // Edits a copy, because `WriteSceneObject` finds out about the new name by comparing it with the
  // stored one.
  ObjectRecord record = GetSceneObject(object);
  record.name = ObjectName(name);
  WriteSceneObject(object, record);
}

ObjectId FindObjectByName(std::string_view name) {
  ObjectId lowest;
  ObjectId object = BucketOf(name);
  // Names need not be unique, so the whole bucket is searched. If objects 9 and 4 share a name,
  // the answer is 4, whichever was indexed last.
  while (const ObjectSlot* slot = Objects().Find(object)) {
    if (slot->record.name == name && (!lowest || object < lowest)) lowest = object;
    object = slot->nextInBucket;
  }
  return lowest;
}

ObjectName MakeUniqueObjectName() {
  // Ends because the table's size limits how many numbers can be taken. The hint stays on the
  // number returned, which is still free.
  for (int& number = Objects().firstMaybeFreeNumber;; ++number) {
    const ObjectName name(FormatInteger(number));
    if (!FindObjectByName(name)) return name;
  }
}

void ShowObject(ObjectId object) { GetSceneObject(object).flags.Set(ObjectFlag::Visible); }

void HideObject(ObjectId object) { GetSceneObject(object).flags.Clear(ObjectFlag::Visible); }

void SetBackFaceCulling(ObjectId object, bool cull) {
  GetSceneObject(object).flags.Set(ObjectFlag::CullBackFaces, cull);
}

bool AnyVisibleScriptedObject() {
  return std::ranges::any_of(ObjectsInUse(), [](ObjectId object) {
    return GetSceneObject(object).flags.HasAll(ObjectFlag::Visible, ObjectFlag::HasMotionPath);
  });
}

ObjectTableSnapshot SaveObjectTable() {
  ObjectTableSnapshot snapshot{.records = {}, .topLevelHead = TopLevelHead()};
  snapshot.records.reserve(Objects().slots.size());
  // Free slots are saved too, so that a record's place in the list is its handle.
  for (const ObjectSlot& slot : Objects().slots) snapshot.records.push_back(slot.record);
  return snapshot;
}

void RestoreObjectTable(const ObjectTableSnapshot& snapshot) {
  ObjectStore& store = Objects();
  EmptyTable();
  for (const ObjectRecord& record : snapshot.records) {
    const ObjectId object(ObjectCount());
    // Appending in order gives each record its old handle, and the write puts live names back into
    // the buckets.
    if (AppendSlot()) WriteSceneObject(object, record);
  }
  // Parents and last children are not in the snapshot; `EmptyTable` has marked the tree index
  // stale, so they are worked out again from the links.
  store.topLevelHead = snapshot.topLevelHead;
}

bool ResetObjectTable() {
  EmptyTable();
  Objects().slots.ShrinkTo(kInitialCapacity);
  // In an empty table the first free slot is 0, the ambient object's handle, so it has to be
  // claimed before any other object is created.
  if (!Objects().slots.Reserve(kInitialCapacity) || NextFreeObjectSlot() != kAmbientObject)
    return false;

  ObjectRecord ambient;
  ambient.type = ObjectType::Group;
  ambient.typeIndex = ObjectRecord::kNoTypeIndex;
  // Being in use keeps slot 0 from being handed out by `NextFreeObjectSlot`.
  ambient.flags = {ObjectFlag::Visible, ObjectFlag::InUse};
  ambient.colour = {80, 80, 80};
  return WriteSceneObject(kAmbientObject, ambient);
}

}  // namespace loomcast
