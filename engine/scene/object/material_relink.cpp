#include "engine/scene/object/material_relink.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>

#include "engine/core/host.h"
#include "engine/core/text.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_file.h"
#include "engine/image/image_registry.h"
#include "engine/scene/geometry/builder_lock.h"
#include "engine/scene/material/material_slots.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {
namespace {

MaterialId FindFreeMaterial() {
  const auto materials = Materials();
  const auto found = std::ranges::find_if(materials, [](const MaterialRecord& material) {
    return material.IsFree() && material.useCount == 0;
  });
  return found != materials.end() ? MaterialId(found - materials.begin()) : MaterialId();
}

/// Gives the material a blank picture like its own to render into. It keeps the one it has when
/// memory is short.
void CopyMaterialPicture(MaterialRecord& material) {
  const ImageBase* picture = ResolveImageHandle(material.picture);
  if (!picture) return;
  auto copy = std::make_unique<Bitmap>();
  if (const ImageFile* file = picture->GetSourceFile()) {
    // The file of a picture made in memory is only a name, and claims no type.
    ImageFileType type = file->GetFileType();
    if (type.code == ImageFileTypeCode::Unknown) type.code = ImageFileTypeCode::NameOnly;
    copy->SetSourceFile(CreateImageFile(type, file->GetImageFileName()));
  }
  if (copy->ReallocateBitmap(picture->GetSize(), picture->GetPixelFormat(),
                             picture->GetPixelAspect(),
                             picture->GetFitMode()) != ImageStatus::Done) {
    return;
  }
  copy->TextureCache().flags.Set(TextureCacheFlag::MadeForMaterial);
  material.picture = GetImageRegistry().RegisterImage(std::move(copy));
}

/// Moves one slot's use of `original` to a new copy. None, with nothing changed, when there is no
/// room for it.
MaterialId CopyMaterialFor(ObjectId mesh, MaterialId original, bool modelWide) {
  MaterialRecord copy = *MaterialRecordAt(original);
  const bool freesOriginal = copy.useCount == 1 && !copy.journalled;
  if (!freesOriginal && !FindFreeMaterial() && !GrowMaterialPool(1)) return {};

  copy.flags.Clear({MaterialFlag::OwnedByGroup, MaterialFlag::SharedByObjects});
  copy.flags.Set(MaterialFlag::ModelWide, modelWide);
  copy.flags.Set(MaterialFlag::InUse);
  copy.useCount = 1;
  copy.owner = mesh;
  if (copy.HasRenderedPicture()) CopyMaterialPicture(copy);

  ChangeMaterialUse(original, UseChange::Release);
  if (ImageBase* picture = ResolveImageHandle(copy.picture)) {
    copy.pictureUseSerial = picture->TextureCache().useCount++;
  }
  const MaterialId place = FindFreeMaterial();
  WriteMaterialRecord(place, copy);
  return place;
}

class SubtreeRelinker {
 public:
  void Visit(ObjectId object) {
    visited_.insert(object);
    const ModelId model = GetSceneObject(object).Model();
    copies_.clear();
    RelinkSlots(object, model);
    RelinkMasks(object, model);
  }

 private:
  bool IsForeign(MaterialId material) const {
    const MaterialRecord* record = MaterialRecordAt(material);
    return record && !visited_.contains(record->owner);
  }

  void RelinkSlots(ObjectId mesh, ModelId model) {
    for (int slot = 0; slot < std::ssize(ModelMaterialSlots(model)); ++slot) {
      const MaterialId original = ModelMaterialSlots(model)[slot];
      if (!IsForeign(original)) continue;

      MaterialId copy;
      if (const auto known = copies_.find(original); known != copies_.end()) {
        copy = known->second;
        ChangeMaterialUse(original, UseChange::Release);
        ChangeMaterialUse(copy, UseChange::Add);
      } else {
        copy = CopyMaterialFor(mesh, original, slot < GetModel(model).modelSlotCount);
      }
      if (!copy) continue;
      SetModelMaterialSlot(model, slot, copy);
      copies_[original] = copy;
    }
  }

  void RelinkMasks(ObjectId mesh, ModelId model) {
    // A copy may lie where another original did, so each mask is translated just once, and before
    // its owner is asked.
    const auto slots = ModelMaterialSlots(model);
    for (MaterialId used : std::set(slots.begin(), slots.end())) {
      MaterialRecord* material = MaterialRecordAt(used);
      if (!material) continue;
      if (const auto known = copies_.find(material->mask); known != copies_.end()) {
        material->mask = known->second;
      } else if (IsForeign(material->mask)) {
        DebugMessage("Mask map entry " + FormatInteger(material->mask.Index()) +
                     " not translated in link " + FormatInteger(mesh.Index()) + "\n");
      }
    }
  }

  std::set<ObjectId> visited_;
  std::map<MaterialId, MaterialId> copies_;  ///< For the mesh in hand, by original.
};

}  // namespace

bool RelinkSubtreeMaterials(ObjectId root) {
  const BuilderLock lock;
  if (!lock) {
    ReportEngineWarning(EngineWarning::Refused);
    return false;
  }
  if (MaterialCount() == 0) return true;
  try {
    SubtreeRelinker relinker;
    for (ObjectId object : Subtree(root)) relinker.Visit(object);
  } catch (const std::bad_alloc&) {
    // The remaining slots keep their materials, and the edit that we are part of can finish.
  }
  return true;
}

}  // namespace loomcast
