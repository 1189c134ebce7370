/*
 * Keeps morph records in one vector, where a handle is an index, and works on them through that
 * handle. Freed places wait on a list and are filled before the vector grows. Applying a record
 * writes straight into the object's vertices, while splitting and reversing store new records made
 * from copies. Storing may move the vector's contents, so a pointer from GetMorphRecord must not
 * be kept across it.
 */
#include "engine/script/morph/morph_record.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "engine/script/morph/morphed_vertices.h"

namespace loomcast {
namespace {

/// A command keeps the handle in a float, which counts no further without gaps.
constexpr size_t kMaxRecords = size_t{1} << 24;

struct MorphStore {
  std::vector<MorphRecord> records;  ///< A free one has no object.
  // Holds the places whose record has no object. A handle listed twice would be given to two
  // records.
  std::vector<MorphHandle> freed;
};

MorphStore& Store() {
  static MorphStore store;
  return store;
}

/// A new record with a changed copy of each displacement.
MorphHandle DeriveRecord(MorphHandle handle, auto change) {
  const MorphRecord* record = GetMorphRecord(handle);
  if (!record) return kNoMorphRecord;
  MorphRecord derived = *record;
  std::ranges::for_each(derived.displacements, change);
  return AllocMorphRecord(std::move(derived));
}

}  // namespace

MorphHandle AllocMorphRecord(MorphRecord record) {
  auto& [records, freed] = Store();
  if (!record.object) return kNoMorphRecord;
  if (freed.empty()) {
    if (records.size() == kMaxRecords) return kNoMorphRecord;
    records.push_back(std::move(record));
    return MorphHandle(records.size() - 1);
  }
  const MorphHandle handle = freed.back();
  freed.pop_back();
  records[handle.Index()] = std::move(record);
  return handle;
}

MorphRecord* GetMorphRecord(MorphHandle handle) {
  std::vector<MorphRecord>& records = Store().records;
  const size_t index = handle.Index();
  const bool isInUse = index < records.size() && records[index].object;
  return isInUse ? &records[index] : nullptr;
}

void FreeMorphRecord(MorphHandle handle) {
  // A second free finds no object and does nothing, which keeps the handle from being listed
  // twice.
  if (MorphRecord* record = GetMorphRecord(handle)) {
    Store().freed.push_back(handle);
    *record = {};
  }
}

void FreeMorphRecords() {
  // The first record is kept; every other one in use goes on the free list, to be handed out again
  // from the highest, before those that were free already.
  auto& [records, freed] = Store();
  for (size_t index = 1; index < records.size(); ++index) {
    if (!records[index].object) continue;
    records[index] = {};
    freed.push_back(static_cast<MorphHandle>(index));
  }
  ForgetAllMorphedVertices();
}

bool ApplyMorphRecord(MorphHandle handle, double t) {
  const MorphRecord* record = GetMorphRecord(handle);
  if (!record) return false;
  const std::span<Vec3> vertices = MoveVerticesOf(record->object);
  // Vertices before the one that fails stay moved. Base 10 and direction 4 give 11 at t = 0.25.
  // The finite test comes after the narrowing to float, which can overflow.
  return std::ranges::all_of(record->displacements, [&](const MorphDisplacement& move) {
    const Vec3 position = (move.base.As<double>() + t * move.direction.As<double>()).As<float>();
    if (move.vertex >= vertices.size() || !IsFinite(position)) return false;
    vertices[move.vertex] = position;
    return true;
  });
}

void MergeMorphRecords(MorphHandle first, MorphHandle later) {
  MorphRecord* target = GetMorphRecord(first);
  const MorphRecord* source = GetMorphRecord(later);
  if (!target || !source || target == source) return;
  // Appending puts the first record's own displacements in front, so their bases are the ones that
  // survive the merging.
  target->displacements.insert(target->displacements.end(), source->displacements.begin(),
                               source->displacements.end());
  FreeMorphRecord(later);
  MergeMorphDuplicates(first);
}

void MergeMorphDuplicates(MorphHandle handle) {
  MorphRecord* record = GetMorphRecord(handle);
  if (!record) return;
  std::vector<MorphDisplacement> merged;
  std::unordered_map<uint16_t, size_t> placeOfVertex;
  for (const MorphDisplacement& move : record->displacements) {
    // `merged.size()` is the place that the vertex gets if it is new. Directions (1, 0, 0) and (0,
    // 2, 0) for one vertex become (1, 2, 0) from the first one's base.
    const auto [place, isNew] = placeOfVertex.try_emplace(move.vertex, merged.size());
    if (isNew) {
      merged.push_back(move);
    } else {
      merged[place->second].direction += move.direction;
    }
  }
  record->displacements = std::move(merged);
}

// With base 0, direction 8 and t = 0.25, the new record gets base 2 and direction 6, and the old
// one is left with direction 2. The old one is shortened last, since the new one is derived from
// its full length, and is looked up again because storing may have moved it.
MorphHandle SplitMorphRecord(MorphHandle handle, double t) {
  const MorphHandle rest = DeriveRecord(handle, [t](MorphDisplacement& move) {
    move.base += move.direction * t;
    move.direction *= 1 - t;
  });
  if (!rest) return kNoMorphRecord;
  for (MorphDisplacement& move : GetMorphRecord(handle)->displacements) move.direction *= t;
  return rest;
}

// Base 10 and direction 4 become base 14 and direction -4, so t = 1 arrives at 10.
MorphHandle ReverseMorphRecord(MorphHandle handle) {
  return DeriveRecord(handle, [](MorphDisplacement& move) {
    move.base += move.direction;
    move.direction = -move.direction;
  });
}

}  // namespace loomcast
