/*
 * Keeps copies of meshes in one shared list and puts them back on request. Recording packs an
 * object's driving shape, or failing that its model, into a single block of bytes; replay unpacks
 * that block into a scratch model or shape and then replaces the live one from it. Entries are
 * addressed by index. A scripted object keeps its two indexes in the motion record of its first
 * interval, so that interval must exist before they can be read or written.
 */
#include "engine/script/state/model_journal.h"

#include <algorithm>
#include <cstring>
#include <variant>
#include <vector>

#include "engine/core/memory_block.h"
#include "engine/core/numeric.h"
#include "engine/core/text.h"
#include "engine/scene/geometry/model_builder.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/spline/spline_shape.h"
#include "engine/script/motion/motion_chain.h"
#include "engine/script/state/script_state.h"

namespace loomcast {
namespace {

// The alternative held by the variant tells a model entry from a shape entry, and replay refuses
// an entry whose kind does not match the object.
struct JournalEntry {
  FixedText<9> name;
  std::variant<ModelRecord, SplineShapeRecord> record;
  /// The model's five runs, or the shape's control points, one after the other.
  MemoryBlock runs;
};

std::vector<JournalEntry>& Journal() {
  static std::vector<JournalEntry> entries;
  return entries;
}

// The pointer lasts only until the next entry is appended, which may move the list. A position of
// -1 gives null, which callers use for "no entry yet".
JournalEntry* FindEntry(JournalPosition position) {
  return position >= 0 && position < std::ssize(Journal()) ? &Journal()[position] : nullptr;
}

// The runs are laid end to end without lengths or separators, so unpacking must name them in the
// same order. Runs of 12 and 8 bytes make a block of 20, with the second starting at byte 12.
bool PackRuns(MemoryBlock& block, auto... runs) {
  if (!block.Resize((runs.size_bytes() + ...))) return false;
  uint8_t* out = block.Bytes().data();
  ((out = std::copy_n(reinterpret_cast<const uint8_t*>(runs.data()), runs.size_bytes(), out)), ...);
  return true;
}

/// False unless the runs are as long together as those that were packed.
bool UnpackRuns(const MemoryBlock& block, auto... runs) {
  // Only the total is compared; a different split with the same sum would pass, so the order and
  // the record must come from the same entry.
  if ((runs.size_bytes() + ...) != block.Size()) return false;
  const uint8_t* in = block.Bytes().data();
  ((std::copy_n(in, runs.size_bytes(), reinterpret_cast<uint8_t*>(runs.data())),
    in += runs.size_bytes()),
   ...);
  return true;
}

bool HasMesh(ObjectId object) {
  return DrivingShape(object) || ModelRecordAt(GetSceneObject(object).Model());
}

// A driving shape takes precedence, because the mesh is computed from it and its control points
// are enough to get the mesh back.
bool CopyMesh(ObjectId object, JournalEntry& entry) {
  if (const ShapeId shape = DrivingShape(object)) {
    entry.record = GetSplineShape(shape);
    return PackRuns(entry.runs, ControlPoints(shape));
  }
  const ModelId model = GetSceneObject(object).Model();
  // Cleared in the live model before the record is copied, so that the stored record has the flag
  // clear as well.
  GetModel(model).flags.Clear(ModelFlag::NormalsValid);
  entry.record = GetModel(model);
  const MeshView mesh = ModelMesh(model);
  return PackRuns(entry.runs, mesh.polygons, mesh.corners, mesh.vertices, mesh.textureCoords,
                  mesh.slots);
}

bool ReplayModelEntry(ModelId model, ModelRecord& stored, const MemoryBlock& runs) {
  // Leaving an untouched model alone spares the device a rebuild in every frame.
  if (GetModel(model).geometryVersion == stored.geometryVersion) return true;

  if (!BeginModelBuild()) return false;
  // The stored record goes in before the scratch runs are asked for, as their combined length has
  // to match the packed block.
  WriteModel(kScratchModel, stored);
  if (!UnpackRuns(runs, EditModelPolygons(kScratchModel), EditModelCorners(kScratchModel),
                  EditModelVertices(kScratchModel), EditModelTextureCoords(kScratchModel),
                  EditModelMaterialSlots(kScratchModel))) {
    // The build that was begun above has to be closed on this way out, since a later replay fails
    // while one is open.
    EndModelBuild();
    return false;
  }
  if (!ReplaceModelGeometry(kScratchModel, model)) return false;
  // The entry takes over the version that the live model has after the replacement. The next
  // replay then finds the two equal and returns early, until something changes the geometry again.
  stored.geometryVersion = GetModel(model).geometryVersion;
  return true;
}

// Unlike a model, a shape has no version to compare, so its control points are written back at
// every replay.
bool ReplayShapeEntry(ShapeId shape, const SplineShapeRecord& stored, const MemoryBlock& runs) {
  if (!BeginSplineShapeBuild()) return false;
  WriteSplineShape(kScratchShape, stored);
  if (!UnpackRuns(runs, ControlPoints(kScratchShape))) {
    EndSplineShapeBuild();
    return false;
  }
  return ReplaceSplineShape(kScratchShape, shape);
}

/// Negative while there is no entry.
float& StoredPosition(ObjectId object, JournalledModel which) {
  // The first interval's easing fields double as storage for the two positions. Callers check that
  // the object has a first interval before they come here.
  EasingRecord& positions = GetMotionRecord(FirstInterval(object)).easing;
  return which == JournalledModel::Base ? positions.tensionOrEaseIn : positions.continuityOrEaseOut;
}

}  // namespace

ShapeId DrivingShape(ObjectId object) {
  const ShapeId shape = GetSceneObject(object).splineShape;
  return shape && GetSplineShape(shape).flags.Has(ShapeFlag::DrivesModel) ? shape : ShapeId();
}

std::optional<JournalPosition> RecordModelInJournal(ObjectId object,
                                                    std::optional<JournalPosition> position,
                                                    std::string_view name) {
  JournalEntry entry;
  entry.name = name;
  // The copy is completed in a local entry before the list is touched, so a failure leaves the old
  // entry whole.
  if (!HasMesh(object) || !CopyMesh(object, entry)) return std::nullopt;

  // A missing or unknown position leads to an append. With three entries, position 1 is
  // overwritten and returned, while no position gives a new entry at 3.
  if (JournalEntry* old = FindEntry(position.value_or(-1))) {
    *old = std::move(entry);
    return position;
  }
  Journal().push_back(std::move(entry));
  return static_cast<JournalPosition>(Journal().size() - 1);
}

bool ReplayJournalEntry(ObjectId object, JournalPosition position) {
  JournalEntry* entry = FindEntry(position);
  if (!entry) return false;
  // The object's present state decides which kind is expected. If it has gained or lost its
  // driving shape since the recording, the entry no longer fits and the result is false.
  if (const ShapeId shape = DrivingShape(object)) {
    const auto* stored = std::get_if<SplineShapeRecord>(&entry->record);
    return stored && ReplayShapeEntry(shape, *stored, entry->runs);
  }
  auto* stored = std::get_if<ModelRecord>(&entry->record);
  return stored && ReplayModelEntry(GetSceneObject(object).Model(), *stored, entry->runs);
}

std::string GetJournalEntryName(JournalPosition position) {
  const JournalEntry* entry = FindEntry(position);
  return entry ? std::string(entry->name) : std::string();
}

void FreeModelJournal() { Journal() = std::vector<JournalEntry>(); }

std::optional<JournalPosition> FindJournalledModel(ObjectId object, JournalledModel which) {
  // The interval is tested first, because the stored position is reached through it.
  if (!FirstInterval(object) || StoredPosition(object, which) < 0) return std::nullopt;
  return Truncate(StoredPosition(object, which));
}

bool JournalModel(ObjectId object, JournalledModel which, std::string_view name) {
  if (!FirstInterval(object)) return false;
  if (!HasMesh(object)) return true;
  // Passing on the position found makes a repeated recording overwrite its own entry instead of
  // lengthening the list. After a failure the stored position stays as it was.
  const auto position = RecordModelInJournal(object, FindJournalledModel(object, which), name);
  if (position) StoredPosition(object, which) = static_cast<float>(*position);
  return position.has_value();
}

bool EnsureBaseModelJournalled(ObjectId object) {
  // An existing base entry is left alone, so a mesh that has since been morphed cannot take its
  // place.
  return !Script().active || FindJournalledModel(object, JournalledModel::Base) ||
         JournalModel(object, JournalledModel::Base);
}

}  // namespace loomcast
