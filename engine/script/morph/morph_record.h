// Vertex morphs. A morph record moves some vertices of one object along straight lines; a Met
// command carries its handle. Records last until the script is reset.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/numeric.h"
#include "engine/core/vector.h"
#include "engine/scene/ids.h"

namespace loomcast {

inline constexpr MorphHandle kNoMorphRecord{};

/// A morph command keeps the number of its record in its value, as scripts store it.
inline MorphHandle MorphOfValue(double value) {
  return RecordOfStoredNumber<MorphHandle>(static_cast<uint32_t>(Truncate(value)));
}
inline float ValueOfMorph(MorphHandle morph) {
  return static_cast<float>(StoredRecordNumber(morph));
}

/// At the fraction t, the vertex stands at `base + t * direction`.
struct MorphDisplacement {
  uint16_t vertex = 0;  ///< Within the object's model.
  Vec3 base{};
  Vec3 direction{};
  int16_t tag = 0;  ///< Comes with the morph file; nothing reads it.

  friend bool operator==(const MorphDisplacement&, const MorphDisplacement&) = default;
};

struct MorphRecord {
  ObjectId object;
  std::vector<MorphDisplacement> displacements;
};

/// Stores a record, in the place of a freed one if there is any. None for a record without an
/// object, and when the store is full.
[[nodiscard]] MorphHandle AllocMorphRecord(MorphRecord record);

/// Null for a bad handle or a freed record. Valid until a record is next stored.
MorphRecord* GetMorphRecord(MorphHandle handle);

void FreeMorphRecord(MorphHandle handle);
/// Frees every record but the first, and forgets the morphed vertices. Later records are handed
/// out again highest first.
void FreeMorphRecords();

/// Moves the record's vertices to the fraction `t`, which may lie outside 0 to 1. It stops, and is
/// false, at the first vertex that the model lacks or that would have no finite place.
bool ApplyMorphRecord(MorphHandle handle, double t);

/// Adds `later` to `first`, as `MergeMorphDuplicates` does, and frees it.
void MergeMorphRecords(MorphHandle first, MorphHandle later);

/// Leaves each vertex its first displacement, with the sum of all its directions.
void MergeMorphDuplicates(MorphHandle handle);

/// Cuts the record short at the fraction `t`, and returns a new one that goes the rest of the way.
/// None, with nothing changed, on failure.
[[nodiscard]] MorphHandle SplitMorphRecord(MorphHandle handle, double t);

/// A new record that leads back to where this one starts, or none.
[[nodiscard]] MorphHandle ReverseMorphRecord(MorphHandle handle);

}  // namespace loomcast
