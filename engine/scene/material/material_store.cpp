/*
 * Holds the one pool of material records and answers for it by handle, either as whole records or
 * attribute by attribute through a table of accessors. Use counts run down in a chain:
 * `ChangeMaterialUse` finds the record, `ReleaseUse` lowers its count, and the last release passes
 * to `ReleasePictureUse`, which lowers the count in the picture's texture cache. Truncating or
 * resetting the pool bypasses that chain, so a caller who wants the pictures released must release
 * the uses first.
 */
#include "engine/scene/material/material_store.h"

#include <algorithm>
#include <limits>

#include "engine/core/record_pool.h"
#include "engine/image/image_base.h"
#include "engine/scene/material/material_attributes.h"
#include "engine/scene/record_table.h"

namespace loomcast {
namespace {

RecordPool<MaterialRecord>& MaterialPool() {
  static RecordPool<MaterialRecord> pool;
  return pool;
}

void ReleaseUse(MaterialRecord& material) {
  // The count is unsigned, so taking one from 0 would wrap to a huge number.
  if (material.useCount == 0) return;
  --material.useCount;
  if (material.useCount == 1) material.flags.Clear(MaterialFlag::SharedByObjects);
  // A slot can come to name a material that has already given its picture up.
  if (material.useCount == 0 && material.flags.Has(MaterialFlag::InUse)) {
    // Clearing the flag along with the release means that a material gives its picture up once,
    // even if its count later rises and falls again without the flag being set.
    material.flags.Clear(MaterialFlag::InUse);
    ReleasePictureUse(material.picture);
  }
}

template <MaterialFlag Flag>
constexpr auto kFlag = FlagAccess<&MaterialRecord::flags, Flag>();

// `RecordTable` is given these rows to get from an attribute code to a member of the record.
// `UseCount` and `InUse` are among them, so the state that `ReleaseUse` depends on can also be
// reached by code.
constexpr AttributeRow<MaterialAttribute, MaterialRecord> kAttributes[] = {
    {MaterialAttribute::ColourMap, BitsAccess<&MaterialRecord::colourMap, 2>()},
    {MaterialAttribute::MaskMap, BitsAccess<&MaterialRecord::maskMap, 2>()},
    {MaterialAttribute::BumpMap, BitsAccess<&MaterialRecord::bumpMap, 2>()},
    {MaterialAttribute::OpacityMap, BitsAccess<&MaterialRecord::opacityMap, 2>()},
    {MaterialAttribute::MappingKind, BitsAccess<&MaterialRecord::mappingKind, 2>()},
    {MaterialAttribute::TextureKind, BitsAccess<&MaterialRecord::textureKind, 4>()},
    {MaterialAttribute::Tiled, kFlag<MaterialFlag::Tiled>},
    {MaterialAttribute::UnusedSettingB, BitsAccess<&MaterialRecord::unusedSettingB, 2>()},
    {MaterialAttribute::OwnedByGroup, kFlag<MaterialFlag::OwnedByGroup>},
    {MaterialAttribute::Filtered, kFlag<MaterialFlag::Filtered>},
    {MaterialAttribute::Picture, FieldAccess<&MaterialRecord::picture>()},
    {MaterialAttribute::Mask, FieldAccess<&MaterialRecord::mask>()},
    {MaterialAttribute::TileWindow, FieldAccess<&MaterialRecord::tileWindow>()},
    {MaterialAttribute::TextureRange, FieldAccess<&MaterialRecord::textureRange>()},
    {MaterialAttribute::TextureMatrix, FieldAccess<&MaterialRecord::textureMatrix>()},
    {MaterialAttribute::Owner, FieldAccess<&MaterialRecord::owner>()},
    {MaterialAttribute::OwnIndex, FieldAccess<&MaterialRecord::ownIndex>()},
    {MaterialAttribute::Amount, FieldAccess<&MaterialRecord::amount>()},
    {MaterialAttribute::UnusedValue, FieldAccess<&MaterialRecord::unusedValue>()},
    {MaterialAttribute::InUse, kFlag<MaterialFlag::InUse>},
    {MaterialAttribute::ModelWide, kFlag<MaterialFlag::ModelWide>},
    {MaterialAttribute::UnusedSettingA, BitsAccess<&MaterialRecord::unusedSettingA, 2>()},
    {MaterialAttribute::SpecularMap, BitsAccess<&MaterialRecord::specularMap, 2>()},
    {MaterialAttribute::GlowMap, BitsAccess<&MaterialRecord::glowMap, 2>()},
    {MaterialAttribute::UseCount, FieldAccess<&MaterialRecord::useCount>()},
    {MaterialAttribute::PictureUseSerial, FieldAccess<&MaterialRecord::pictureUseSerial>()},
    {MaterialAttribute::Partner, FieldAccess<&MaterialRecord::partner>()},
    {MaterialAttribute::FilterKind, FieldAccess<&MaterialRecord::filterKind>()},
    {MaterialAttribute::SamplingDepth, FieldAccess<&MaterialRecord::samplingDepth>()},
    {MaterialAttribute::Blur, FieldAccess<&MaterialRecord::blur>()},
    {MaterialAttribute::TransformVectorA, FieldAccess<&MaterialRecord::transformVectorA>()},
    {MaterialAttribute::TransformVectorB, FieldAccess<&MaterialRecord::transformVectorB>()},
    {MaterialAttribute::TransformVectorC, FieldAccess<&MaterialRecord::transformVectorC>()},
    {MaterialAttribute::TransformScalar, FieldAccess<&MaterialRecord::transformScalar>()},
    {MaterialAttribute::TextureWindow, FieldAccess<&MaterialRecord::textureWindow>()},
    {MaterialAttribute::Projection, FieldAccess<&MaterialRecord::projection>()},
    {MaterialAttribute::ProjectionLens, FieldAccess<&MaterialRecord::projectionLens>()},
    {MaterialAttribute::ProjectionDistance, FieldAccess<&MaterialRecord::projectionDistance>()},
};

struct MaterialTableTraits {
  using Id = MaterialId;
  using Record = MaterialRecord;
  using Code = MaterialAttribute;
  // `MaterialRecordAt` goes through this lookup too, so use counting and the record table agree on
  // which handles are bad.
  static MaterialRecord* Find(MaterialId material) { return MaterialPool().Find(material.Index()); }
  static constexpr const auto& attributes = kAttributes;
};
using MaterialRecords = RecordTable<MaterialTableTraits>;

}  // namespace

int MaterialCount() { return static_cast<int>(MaterialPool().size()); }

std::span<MaterialRecord> Materials() { return MaterialPool(); }

MaterialRecord* MaterialRecordAt(MaterialId material) {
  return MaterialTableTraits::Find(material);
}

std::optional<MaterialRecord> ReadMaterialRecord(MaterialId material) {
  return MaterialRecords::Read(material);
}

bool WriteMaterialRecord(MaterialId material, const MaterialRecord& record) {
  return MaterialRecords::Write(material, record);
}

bool GrowMaterialPool(int count) {
  // The limit is tested by subtraction because adding a large `count` to the present one could
  // overflow an `int`. With 32760 materials, 7 more pass and 8 fail.
  return count >= 0 && count <= kMaxMaterials - MaterialCount() &&
         MaterialPool().Resize(static_cast<size_t>(MaterialCount() + count));
}

MaterialId AppendMaterial(MaterialRecord record) {
  if (!GrowMaterialPool(1)) return {};
  // The growth has left a blank record at the end, which this overwrites; its index is one below
  // the new count.
  MaterialPool().Back() = record;
  return MaterialId(MaterialCount() - 1);
}

void TruncateMaterials(int count) {
  // A negative count would become a huge one in the cast, so it is raised to 0 and empties the
  // pool.
  MaterialPool().Truncate(static_cast<size_t>(std::max(count, 0)));
}

void ChangeMaterialUse(MaterialId material, UseChange change) {
  MaterialRecord* record = MaterialRecordAt(material);
  if (!record) return;
  if (change == UseChange::Release) {
    ReleaseUse(*record);
  } else if (record->useCount < std::numeric_limits<uint16_t>::max()) {
    // The count stops at 65535 rather than wrap to 0. Adding leaves `InUse` alone, and without
    // that flag the last release does not touch the picture.
    ++record->useCount;
  }
}

void ReleasePictureUse(ImageHandle picture) {
  ImageBase* image = ResolveImageHandle(picture);
  if (!image) return;
  TextureCacheRecord& cache = image->TextureCache();
  if (cache.useCount != 0) --cache.useCount;
  // The flag goes whenever no user is left, even if the count was already 0 on entry.
  if (cache.useCount == 0) cache.flags.Clear(TextureCacheFlag::MadeForMaterial);
}

void ResetMaterialStore() { MaterialPool().Free(); }

std::optional<AttributeValue> GetMaterialRecordAttribute(MaterialId material,
                                                         MaterialAttribute code) {
  return MaterialRecords::GetAttribute(material, code);
}

bool SetMaterialRecordAttribute(MaterialId material, MaterialAttribute code,
                                const AttributeValue& value) {
  return MaterialRecords::SetAttribute(material, code, value);
}

}  // namespace loomcast
