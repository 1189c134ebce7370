/*
 * Checks the indices by which a file's records refer to one another, so that later steps can use
 * them without looking again. Models are repaired before they are checked, because the check would
 * refuse stale slot references that can be mended. Materials, objects, and the owners of shapes,
 * lights and cameras follow, and the first failure ends the work. Repairs change the contents in
 * place and remain even when the result is false.
 */
#include "engine/scene_file/loader/validation.h"

#include <algorithm>
#include <span>
#include <utility>

namespace loomcast {
namespace {

/// Leaves a model untextured. Whether it had any layers to lose.
bool DropLayers(FileModel& model) {
  const bool hadLayers = !model.slots.empty() || !model.textureCoords.empty();
  model.slots.clear();
  model.textureCoords.clear();
  model.record.modelSlotCount = 0;
  for (PolygonRecord& polygon : model.polygons) {
    // Sets the count to 0 and tests the old one in a single step. A polygon that had no layers
    // keeps its flags.
    if (std::exchange(polygon.slotCount, 0) == 0) continue;
    polygon.flags.Clear(
        {PolygonFlag::Textured, PolygonFlag::SphereMapped, PolygonFlag::RenderedMapped});
  }
  return hadLayers;
}

/// Whether anything that mattered was changed.
bool RepairSlots(FileModel& model, size_t materialCount) {
  // Without slots, or without materials for them to name, no layer can be resolved, so the layers
  // are dropped as a whole.
  if (model.slots.empty() || materialCount == 0) return DropLayers(model);

  for (MaterialSlot& slot : model.slots) {
    // Clearing a slot does not count as a repair. The return value speaks of polygons whose layers
    // now start at another slot.
    if (slot.Index() >= materialCount) slot = {};
  }
  bool repaired = false;
  for (PolygonRecord& polygon : model.polygons) {
    if (polygon.firstSlot < model.slots.size()) continue;
    polygon.firstSlot = 0;
    // A polygon without layers does not use its first slot, so resetting that changes nothing that
    // is seen and is not reported.
    repaired |= polygon.slotCount != 0;
  }
  return repaired;
}

bool IsValidMesh(const FileModel& model) {
  if (model.record.modelSlotCount > model.slots.size()) return false;
  const auto hasVertex = [&](const CornerRecord& c) { return c.vertex < model.vertices.size(); };
  if (!std::ranges::all_of(model.corners, hasVertex)) return false;

  // Polygons do not say where their corners start: each takes the next run. With 10 corners and
  // polygons of 4, 4 and 3, the third finds 2 left and the mesh is refused. Corners left over at
  // the end are accepted.
  std::span<const CornerRecord> corners = model.corners;
  for (const PolygonRecord& polygon : model.polygons) {
    if (polygon.cornerCount > corners.size()) return false;
    // Widened to 64 bits so that the sums below cannot wrap round and pass. A first slot of 2 with
    // 3 layers needs 5 slots, so a model with 4 is refused.
    if (const uint64_t layers = polygon.slotCount; layers != 0) {
      if (polygon.firstSlot + layers > model.slots.size()) return false;
      for (const CornerRecord& corner : corners.first(polygon.cornerCount)) {
        // A corner has one coordinate for each layer, in a row from its first, so the whole run
        // has to fit.
        if (corner.firstTextureCoord + layers > model.textureCoords.size()) return false;
      }
    }
    corners = corners.subspan(polygon.cornerCount);
  }
  return true;
}

bool ValidateModels(FileContents& contents) {
  for (FileModel& model : contents.models) {
    // Gathers over the models, so one repaired model is enough to set the flag and a later one in
    // order does not clear it.
    contents.slotsRepaired |= RepairSlots(model, contents.materials.size());
    if (!IsValidMesh(model)) return false;
    // The first polygon has none before it to continue.
    if (!model.polygons.empty()) model.polygons[0].flags.Clear(PolygonFlag::FurtherContour);
  }
  return true;
}

bool ValidateMaterials(FileContents& contents) {
  const size_t count = contents.materials.size();
  for (MaterialRecord& material : contents.materials) {
    // A mask out of range refuses the file, while a bad partner or owner is just removed.
    if (material.mask && material.mask.Index() >= count) return false;
    if (material.partner.Index() >= count) material.partner = {};
    if (material.owner.Index() >= contents.objects.size()) material.owner = {};
  }
  return true;
}

bool AreValidObjects(const FileContents& contents) {
  return std::ranges::all_of(contents.objects, [&](const FileObject& object) {
    const ObjectRecord& record = object.record;
    // A mesh must name a model of the file. For other objects the index is not checked here, only
    // that the type is no higher than the last one accepted.
    return record.type == ObjectType::Mesh ? record.typeIndex < contents.models.size()
                                           : record.type <= ObjectType::AmbientLight;
  });
}

/// Whether each of the records belongs to an object that passes the test.
template <typename Record>
bool HaveOwners(const std::vector<OfObject<Record>>& records, const FileContents& contents,
                auto isFittingOwner) {
  return std::ranges::all_of(records, [&](const OfObject<Record>& record) {
    // The range is tested first, since the owner is looked up with the same index right after. The
    // index is signed, hence `ssize` and the test for negatives.
    return record.object >= 0 && record.object < std::ssize(contents.objects) &&
           isFittingOwner(contents.objects[record.object].record);
  });
}

}  // namespace

bool ValidateFileContents(FileContents& contents) {
  const auto isAny = [](const ObjectRecord&) { return true; };
  const auto isLight = [](const ObjectRecord& object) { return object.type == ObjectType::Light; };
  const auto isCamera = [](const ObjectRecord& object) { return object.IsCamera(); };
  return ValidateModels(contents) && ValidateMaterials(contents) && AreValidObjects(contents) &&
         HaveOwners(contents.shapes, contents, isAny) &&
         HaveOwners(contents.lights, contents, isLight) &&
         HaveOwners(contents.cameras, contents, isCamera);
}

}  // namespace loomcast
