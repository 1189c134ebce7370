// The state behind object_table.h and hierarchy.h. Nothing outside this folder needs it.

#pragma once

#include <array>

#include "engine/core/blank_record.h"
#include "engine/core/record_pool.h"
#include "engine/scene/ids.h"
#include "engine/scene/object/object_record.h"

namespace loomcast {

/// A record, with what is derived from the records to spare us searching them.
struct ObjectSlot {
  ObjectRecord record;
  /// These two hold unless `ObjectStore::treeIndexStale`.
  ObjectId parent;
  ObjectId lastChild;
  /// Neighbours among the live objects whose names share a bucket.
  ObjectId previousInBucket;
  ObjectId nextInBucket;
};

struct ObjectStore {
  RecordPool<ObjectSlot> slots;
  int firstMaybeFreeSlot = 0;  ///< Every slot below is in use.

  ObjectId topLevelHead;
  ObjectId topLevelTail;
  /// Set when links arrive inside whole records. The next query of the tree indexes it afresh.
  bool treeIndexStale = false;

  /// Twice as many as there can be objects: each step along a bucket is a cache miss.
  std::array<ObjectId, 1 << 16> nameBuckets;
  int firstMaybeFreeNumber = 1;  ///< Every number below is the name of a live object.

  ObjectRecord scratch;
  BlankRecord<ObjectRecord> blank;

  /// Null for a handle that names no slot.
  ObjectSlot* Find(ObjectId object) { return slots.Find(object.Index()); }
};

ObjectStore& Objects();

}  // namespace loomcast
