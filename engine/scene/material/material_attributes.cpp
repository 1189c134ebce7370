/*
 * Gives read and write access to the fields of a material record by numeric code. One constant
 * table pairs each code with an accessor for the member, bit field or flag behind it, and both
 * functions pass that table to the shared attribute helpers. Each call resolves the material
 * handle afresh and keeps no pointer to the record. Setting a field here does no bookkeeping on
 * related ones, such as use counts or slots.
 */
#include "engine/scene/material/material_attributes.h"

#include "engine/scene/material/material_store.h"

namespace loomcast {
namespace {

// Shortens the table's rows for flags: they all live in the record's `flags`, so only the flag
// itself varies.
template <MaterialFlag Flag>
constexpr auto kFlag = FlagAccess<&MaterialRecord::flags, Flag>();

// A new code needs a row here besides its enumerator. The number given to `BitsAccess` is the
// field's width in bits and agrees with the width in `ForEachPackedField`: 4 bits, or 0 to 15, for
// the texture kind, and 2 bits, or 0 to 3, for a map. Change both together. Not every flag has a
// row; `MarkedForDeletion` and `TextureTransform`, for example, have no code.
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

}  // namespace

std::optional<AttributeValue> GetMaterialRecordAttribute(MaterialId material,
                                                         MaterialAttribute code) {
  const MaterialRecord* record = MaterialRecordAt(material);
  // A handle without a record and a code without a row both give an empty result, so the caller
  // cannot tell them apart.
  return record ? GetAttribute(kAttributes, *record, code) : std::nullopt;
}

bool SetMaterialRecordAttribute(MaterialId material, MaterialAttribute code,
                                const AttributeValue& value) {
  MaterialRecord* record = MaterialRecordAt(material);
  // The null test comes first, so the helper is only handed a record that exists.
  return record && SetAttribute(kAttributes, *record, code, value);
}

}  // namespace loomcast
