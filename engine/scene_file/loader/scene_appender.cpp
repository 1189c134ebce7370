/*
 * Adds a loaded file's records to the scene's tables and turns the file's indices into scene
 * handles. `AppendToScene` runs one `SceneAppender`, whose steps go in a fixed order. Objects come
 * first, because the later steps look up owners in the handles gathered in `objects_`. Materials
 * come before models, whose slots add to the use counts of the new material records. A step that
 * fails ends the chain and undoes nothing that earlier steps added.
 */
#include "engine/scene_file/loader/scene_appender.h"

#include <algorithm>
#include <ranges>

#include "engine/core/numeric.h"
#include "engine/core/stop_flag.h"
#include "engine/image/image_base.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/hierarchy.h"

namespace loomcast {
namespace {

class SceneAppender {
 public:
  explicit SceneAppender(FileContents& contents) : contents_(contents) {}

  std::optional<std::vector<ObjectId>> Run() {
    // Frees the slots of cameras that have been deleted.
    if (!contents_.cameras.empty()) RebindCameraSlots();
    if (AppendObjects() && AppendMaterials() && AppendModels() && AppendShapes() &&
        AppendLights() && AppendCameras() && !EngineStopFlag::IsRaised()) {
      // The move is written out because returning a member would otherwise copy it. The stop flag
      // is tested last, so a load that has added everything still gives nothing if the flag is up
      // by then.
      return std::move(objects_);
    }
    return std::nullopt;
  }

 private:
  // Shifts a file index past the materials that were there before: with 5 in the scene, the file's
  // material 2 becomes 7. No material stays no material.
  MaterialId InScene(MaterialId material) const {
    return material ? MaterialId(firstMaterial_ + material.Index()) : MaterialId();
  }

  bool AppendObjects() {
    if (!GrowObjectTable(static_cast<int>(contents_.objects.size()))) return false;
    for (auto& [record, parent] : contents_.objects) {
      // Models are added later, in file order, so their final indices are known already: with 10
      // models in the scene, the file's model 3 becomes 13. Lights and cameras get their index in
      // their own steps.
      if (record.type == ObjectType::Mesh)
        record.typeIndex = static_cast<uint16_t>(firstModel_ + record.typeIndex);
      const ObjectId object = NextFreeObjectSlot();
      if (!object || !WriteSceneObject(object, record)) return false;
      // The parent's handle is looked up among the objects added so far, so a parent must come
      // before its children in the file. An object without a parent is linked at the top level.
      LinkAsLastChild(parent ? objects_[*parent] : ObjectId(), object);
      objects_.push_back(object);
    }
    return true;
  }

  bool AppendMaterials() {
    if (!GrowMaterialPool(static_cast<int>(contents_.materials.size()))) return false;
    int index = firstMaterial_;
    for (MaterialRecord material : contents_.materials) {
      // Until here the owner is a position in the file's object list. `objects_` has the same
      // order, so that position finds the new handle.
      if (material.owner) material.owner = objects_[material.owner.Index()];
      material.mask = InScene(material.mask);
      material.partner = InScene(material.partner);
      // The stored count stops at 255, so the slots are counted as they arrive.
      material.useCount = 0;
      // A material that is unused or marked for deletion does not hold its picture, so it adds no
      // use to it.
      if (material.flags.Has(MaterialFlag::InUse) &&
          !material.flags.Has(MaterialFlag::MarkedForDeletion)) {
        ++ResolveImageHandle(material.picture)->TextureCache().useCount;
      }
      WriteMaterialRecord(MaterialId(index++), material);
    }
    return true;
  }

  // Room for the models is reserved in one call, before the first is added. The sums are kept in
  // 64 bits and clamped: two models of 3,000,000,000 corners give 4,294,967,295, where a 32-bit
  // sum would wrap to 1,705,032,704 and ask for too little.
  GeometryCounts CountGeometry() const {
    const auto total = [this](auto FileModel::*run) {
      uint64_t count = 0;
      for (const FileModel& model : contents_.models) count += (model.*run).size();
      return Saturate<uint32_t>(count);
    };
    return {.models = static_cast<uint32_t>(contents_.models.size()),
            .polygons = total(&FileModel::polygons),
            .corners = total(&FileModel::corners),
            .vertices = total(&FileModel::vertices),
            .textureCoords = total(&FileModel::textureCoords),
            .materialSlots = total(&FileModel::slots)};
  }

  bool AppendModels() {
    if (!ReserveGeometry(CountGeometry())) return false;
    for (FileModel& model : contents_.models) {
      for (MaterialSlot& slot : model.slots) {
        // A slot without a material falls back to the scene's own first material, not the file's.
        // Its use count therefore changes too, although that record was there before the load.
        slot = slot ? InScene(slot) : MaterialId(0);
        ChangeMaterialUse(slot, UseChange::Add);
      }
      if (!AppendModel(model.record, model.Mesh())) return false;
    }
    return true;
  }

  /// Where a file gives an object two shapes, lights or cameras, the later one counts.
  template <typename Record>
  std::vector<const OfObject<Record>*> LatestOfEachObject(
      const std::vector<OfObject<Record>>& records) const {
    // One entry for each object of the file, null where it has no record. The pointers lead into
    // `records`, which must stay unchanged while they are used, and `record.object` must already
    // be a valid index.
    std::vector<const OfObject<Record>*> latest(objects_.size());
    for (const OfObject<Record>& record : records) latest[record.object] = &record;
    return latest;
  }

  bool AppendShapes() {
    for (const auto* entry : LatestOfEachObject(contents_.shapes)) {
      if (!entry) continue;
      if (!BeginSplineShapeBuild()) return false;
      if (!WriteScratchShape(entry->record)) {
        // A build that was begun has to be ended before leaving, or it would stay open after the
        // failure.
        EndSplineShapeBuild();
        return false;
      }
      const ObjectId owner = objects_[entry->object];
      // The owner is set on the scratch shape before the commit, so that the committed shape is
      // made with it.
      GetSplineShape(kScratchShape).owner = owner;
      const ShapeId shape = CommitSplineShape();
      if (!shape) return false;
      GetSceneObject(owner).splineShape = shape;
    }
    return true;
  }

  /// A light object that the file gives no record becomes a plain bulb.
  bool AppendLights() {
    const auto lights = LatestOfEachObject(contents_.lights);
    for (size_t place = 0; place < objects_.size(); ++place) {
      // `contents_.objects` and `objects_` run in parallel, so one position gives both the file's
      // record and the scene's handle.
      if (contents_.objects[place].record.type != ObjectType::Light) continue;
      const LightId light =
          AppendLightRecord(lights[place] ? lights[place]->record : LightRecord());
      if (!light) return false;
      GetSceneObject(objects_[place]).typeIndex = light.Index();
    }
    return true;
  }

  /// A camera object that the file gives no record has no slot.
  bool AppendCameras() {
    CameraTable& cameras = Cameras();
    for (const auto* entry : LatestOfEachObject(contents_.cameras)) {
      if (!entry) continue;
      // A slot without an owner is free. Slots are taken one at a time, and setting the owner
      // below is what keeps the next camera from finding the same slot.
      const auto slot = std::ranges::find(cameras.owners, ObjectId()) - cameras.owners.begin();
      if (slot == kCameraSlots) return false;

      const ObjectId owner = objects_[entry->object];
      cameras.owners[slot] = owner;
      cameras.records[slot] = entry->record;
      cameras.records[slot].object = owner;
      GetSceneObject(owner).typeIndex = static_cast<uint16_t>(slot);
      GetSceneObject(owner).matrix = {};

      // The file names its main and second camera by their place in its camera list, not by
      // object. The entry points into that list, so the distance from the start gives the place. A
      // record replaced by a later one for the same object is not visited and so cannot match.
      const size_t place = static_cast<size_t>(entry - contents_.cameras.data());
      if (place == contents_.mainCamera) cameras.mainCamera = owner;
      if (place == contents_.secondCamera) cameras.secondCamera = owner;
    }
    return true;
  }

  FileContents& contents_;
  // Both counts are taken when the appender is made, before it adds anything. Read later, they
  // would include the new records and shift the indices too far.
  const int firstModel_ = ModelCount();
  const int firstMaterial_ = MaterialCount();
  std::vector<ObjectId> objects_;
};

}  // namespace

std::optional<std::vector<ObjectId>> AppendToScene(FileContents& contents) {
  return SceneAppender(contents).Run();
}

}  // namespace loomcast
