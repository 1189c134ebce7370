// The fields of models, polygons, corners and vertices by code.
//
// `Get` gives nothing for a bad handle, index or code. `Set` is false, with nothing changed, for
// those and for a value of the wrong type; it does not mark the scene modified.

#pragma once

#include <optional>

#include "engine/scene/attribute.h"
#include "engine/scene/ids.h"

namespace loomcast {

enum class ModelAttribute {
  FirstPolygon = 101,
  FirstCorner = 102,
  FirstVertex = 103,
  PolygonCount = 104,
  CornerCount = 105,
  VertexCount = 106,
  Kind = 107,
  Minimum = 108,
  Maximum = 109,
  NormalsValid = 110,
  MarkedForDeletion = 111,
  BoundsValid = 112,
  FirstMaterialSlot = 113,
  FirstTextureCoord = 114,
  MaterialSlotCount = 115,
  TextureCoordCount = 116,
  BlackoutCandidate = 117,
  ShadowCatcher = 118,
};

enum class PolygonAttribute {
  CornerCount = 201,
  Kind = 202,  ///< The five flags from `OwnColour` to `RenderedMapped` as one number.
  Flat = 203,
  ReversedWinding = 204,
  Marked = 205,
  OpenOutline = 206,
  FirstSlot = 208,
  SlotCount = 209,
  Colour = 210,
  UnusedFlag = 211,
};

enum class CornerAttribute {
  Vertex = 301,
  FirstTextureCoord = 302,
  Normal = 303,
  Flags = 304,
};

enum class VertexAttribute {
  X = 401,
  Y = 402,
  Z = 403,
  Position = 404,
};

std::optional<AttributeValue> GetModelAttribute(ModelId model, ModelAttribute code);
std::optional<AttributeValue> GetPolygonAttribute(ModelId model, int index, PolygonAttribute code);
std::optional<AttributeValue> GetCornerAttribute(ModelId model, int index, CornerAttribute code);
std::optional<AttributeValue> GetVertexAttribute(ModelId model, int index, VertexAttribute code);

[[nodiscard]] bool SetModelAttribute(ModelId model, ModelAttribute code,
                                     const AttributeValue& value);
[[nodiscard]] bool SetPolygonAttribute(ModelId model, int index, PolygonAttribute code,
                                       const AttributeValue& value);
[[nodiscard]] bool SetCornerAttribute(ModelId model, int index, CornerAttribute code,
                                      const AttributeValue& value);
[[nodiscard]] bool SetVertexAttribute(ModelId model, int index, VertexAttribute code,
                                      const AttributeValue& value);

}  // namespace loomcast
