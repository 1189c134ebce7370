#include "engine/shading/texture/texture_edits.h"

#include <algorithm>

#include "engine/image/image_base.h"
#include "engine/scene/geometry/faces.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/hooks.h"
#include "engine/scene/material/material_compaction.h"
#include "engine/scene/material/material_features.h"
#include "engine/scene/material/material_mapping.h"
#include "engine/scene/material/material_slots.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/shading/texture/picture_window.h"

namespace loomcast {

namespace {

void ChangeUseCount(ImageHandle picture, int step) {
  ImageBase* image = ResolveImageHandle(picture);
  if (!image) return;
  uint16_t& count = image->TextureCache().useCount;
  // Wrapping to 65535 would keep a picture that nothing uses for ever.
  if (step < 0 && count == 0) return;
  count = static_cast<uint16_t>(count + step);
}

bool Has(int mode, TextureReset bit) { return (mode & static_cast<int>(bit)) != 0; }

bool IsRendered(MappingKind kind) {
  return kind == MappingKind::FlatMirror || kind == MappingKind::RenderedEnvironment;
}

/// The polygon flags that the materials of `mode` leave behind, or none when `material` is not
/// one of them.
std::optional<Flags<PolygonFlag>> ResetFlagsOf(const MaterialRecord& material, int mode) {
  const bool rendered =
      Has(mode, TextureReset::RenderedMapped) || Has(mode, TextureReset::RenderedMappedToo);
  const bool match =
      (Has(mode, TextureReset::ColourMapped) && material.colourMap != ColourMap::None) ||
      (Has(mode, TextureReset::SphereMapped) &&
       material.mappingKind == MappingKind::EnvironmentSphere) ||
      (rendered && IsRendered(material.mappingKind));
  if (!match) return std::nullopt;
  Flags<PolygonFlag> flags;
  if (Has(mode, TextureReset::ColourMapped)) flags.Set(PolygonFlag::Textured);
  if (Has(mode, TextureReset::SphereMapped)) flags.Set(PolygonFlag::SphereMapped);
  if (rendered) flags.Set(PolygonFlag::RenderedMapped);
  return flags;
}

/// Marks the material's layer deleted on every polygon that has it, and counts the slot runs of
/// polygons that named it besides the model's own slot.
int StripMaterialLayers(ModelId model, const ModelRecord& record, MaterialId material,
                        Flags<PolygonFlag> cleared) {
  int hits = 1;
  const std::span<TextureCoordRecord> coords = EditModelTextureCoords(model);
  const std::span<PolygonRecord> polygons = EditModelPolygons(model);
  for (const Face face : ModelFaces(model)) {
    const PolygonRecord& polygon = face.polygon;
    const std::optional<uint16_t> layer = FindMaterialInSlots(
        material, record.firstMaterialSlot + polygon.firstSlot, polygon.slotCount);
    if (!layer) continue;
    for (const CornerRecord& corner : face.corners) {
      const size_t at = size_t{corner.firstTextureCoord} + *layer;
      if (at < coords.size()) coords[at].u = TextureCoordRecord::kDeleted;
    }
    if (polygon.firstSlot != 0) ++hits;
    polygons[static_cast<size_t>(face.index)].flags.Clear(cleared);
  }
  return hits;
}

/// Takes `hits` uses from a stripped material. Its last use gives back its use of its picture,
/// and a reflection picture made for it that no other mirror or rendered environment shows is
/// released.
void LowerMaterialUse(MaterialRecord& material, int hits) {
  material.useCount = static_cast<uint16_t>(std::max(0, material.useCount - hits));
  if (material.useCount == 0) {
    AdjustImageRefCount(material.picture, static_cast<uint16_t>(ImageRefChange::Lower));
    material.flags.Clear(MaterialFlag::InUse);
    ReleasePictureIfUnused(material.picture);
  } else if (material.useCount == 1) {
    material.flags.Clear({MaterialFlag::OwnedByGroup, MaterialFlag::SharedByObjects});
    material.flags.Set(MaterialFlag::ModelWide);
  }
}

/// Strips one mesh object's matching materials.
void ResetObjectTextures(const ObjectRecord& object, int mode) {
  const ModelId model = object.Model();
  const std::optional<ModelRecord> record = ReadModel(model);
  if (!record) return;
  for (int position = 0; position < record->materialSlotCount; ++position) {
    const int slot = record->firstMaterialSlot + position;
    const MaterialId id = GetSlotMaterialIndex(slot);
    MaterialRecord* material = MaterialRecordAt(id);
    if (!material) continue;
    const std::optional<Flags<PolygonFlag>> cleared = ResetFlagsOf(*material, mode);
    if (!cleared) continue;
    LowerMaterialUse(*material, StripMaterialLayers(model, *record, id, *cleared));
    (void)WriteMaterialSlotRecord(slot, {});
  }
}

}  // namespace

void UpdateObjectMaterialSummary(ObjectId object) {
  ObjectRecord* found = ObjectRecordAt(object);
  if (!found || found->type != ObjectType::Mesh) return;
  ObjectRecord& record = *found;
  Flags<MaterialFeature> features;
  for (const MaterialSlot slot : ModelMaterialSlots(record.Model())) {
    if (const MaterialRecord* material = MaterialRecordAt(slot)) {
      AccumulateMaterialFlags(features, *material);
    }
  }
  // Not about materials.
  features.Set(MaterialFeature::HiddenForPass,
               record.materialFeatures.Has(MaterialFeature::HiddenForPass));
  record.materialFeatures = features;
}

void ResetTextureFlags(int mode, bool journal) {
  for (const ObjectId object : CollectSubtree(CurrentObject())) {
    const ObjectRecord& record = GetSceneObject(object);
    if (record.type != ObjectType::Mesh) continue;
    ResetObjectTextures(record, mode);
    // The slots stripped name no material now, so only what stays is gathered.
    UpdateObjectMaterialSummary(object);
  }
  // Without the memory to compact, the marked layers and slots stay marked for the next time.
  if (RemoveDeletedTextureCoords()) {
    CompactTextureCoordBlocks();
    if (RemoveDeletedMaterialSlots(DeletedSlots::Empty)) ClearDanglingMaterialLinks();
  }
  if (journal) Authoring().RecordEdit(SceneEdit::CompactScene, {});
}

std::optional<uint16_t> FindMaterialInSlots(MaterialId material, int firstSlot, int count) {
  for (int position = 0; position < count; ++position) {
    if (GetSlotMaterialIndex(firstSlot + position) == material) {
      return static_cast<uint16_t>(position);
    }
  }
  return std::nullopt;
}

void AdjustImageRefCount(ImageHandle picture, uint16_t change) {
  switch (static_cast<ImageRefChange>(change)) {
    case ImageRefChange::Raise:
      ChangeUseCount(picture, 1);
      break;
    case ImageRefChange::MoveFromHeld:
      ChangeUseCount(GetHeldPicture(), -1);
      ChangeUseCount(picture, 1);
      break;
    case ImageRefChange::Lower:
      ChangeUseCount(picture, -1);
      break;
  }
}

}  // namespace loomcast
