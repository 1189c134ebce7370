// The fields of a material by code.

#pragma once

#include <optional>

#include "engine/scene/attribute.h"
#include "engine/scene/ids.h"

namespace loomcast {

enum class MaterialAttribute {
  ColourMap = 801,
  MaskMap = 802,
  BumpMap = 803,
  OpacityMap = 804,
  MappingKind = 805,
  TextureKind = 806,
  Tiled = 807,
  UnusedSettingB = 808,
  OwnedByGroup = 809,
  Filtered = 810,
  Picture = 811,  ///< Setting it counts no use.
  Mask = 812,
  TileWindow = 813,
  TextureRange = 814,
  TextureMatrix = 815,
  Owner = 816,
  OwnIndex = 817,
  Amount = 818,
  UnusedValue = 819,
  InUse = 820,
  ModelWide = 821,
  UnusedSettingA = 822,
  SpecularMap = 823,
  GlowMap = 824,
  UseCount = 825,
  PictureUseSerial = 826,
  Partner = 827,
  FilterKind = 828,
  SamplingDepth = 829,
  Blur = 830,
  TransformVectorA = 831,
  TransformVectorB = 832,
  TransformVectorC = 833,
  TransformScalar = 834,
  TextureWindow = 835,
  Projection = 836,
  ProjectionLens = 837,
  ProjectionDistance = 838,
};

/// Nothing for a bad handle or code.
std::optional<AttributeValue> GetMaterialRecordAttribute(MaterialId material,
                                                         MaterialAttribute code);

/// False, with nothing changed, for a bad handle, code or type of value.
[[nodiscard]] bool SetMaterialRecordAttribute(MaterialId material, MaterialAttribute code,
                                              const AttributeValue& value);

}  // namespace loomcast
