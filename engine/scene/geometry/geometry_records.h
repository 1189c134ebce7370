// The records that make up a mesh.
//
// A model owns one run in each of five pools: polygons, corners, vertices, texture coordinates and
// material slots. Indices inside those records count from the start of the model's runs, so a run
// can be moved or copied as it is.

#pragma once

#include <bit>
#include <cstdint>
#include <span>

#include "engine/core/flags.h"
#include "engine/core/geometry.h"
#include "engine/core/vector.h"
#include "engine/scene/colour.h"
#include "engine/scene/ids.h"

namespace loomcast {

/// A position in model space.
using VertexRecord = Vec3;

/// Names a material; none while the slot is marked deleted.
using MaterialSlot = MaterialId;

/// Each value is 16.16 fixed point in all 32 bits, signed, as stored.
struct TextureCoordRecord {
  /// In `u`, marks the record for `RemoveDeletedTextureCoords`. A layer goes only when the mark
  /// stands at every corner of a polygon, which a stored coordinate of -1 / 65536 hardly does.
  static constexpr int32_t kDeleted = -1;

  int32_t u = 0;
  int32_t v = 0;
  int32_t w = 0;

  static TextureCoordRecord FromVec3(Vec3 coords) {
    return std::bit_cast<TextureCoordRecord>(FloatToFixed16Triple(coords));
  }
  Vec3 ToVec3() const { return Fixed16TripleToFloat(std::bit_cast<Fixed16Triple>(*this)); }

  bool operator==(const TextureCoordRecord&) const = default;
};

enum class CornerFlag : uint16_t {
  /// Along a stretch of such corners the devices take the normal from the stretch's two ends.
  BorrowsNormal = 1u << 0,
  /// Shading is smooth across the edge from here to the polygon's next corner.
  SmoothEdge = 1u << 1,
};

struct CornerRecord {
  uint16_t vertex = 0;
  Flags<CornerFlag> flags;
  /// The corner has one coordinate for each slot of its polygon, from this one on.
  uint32_t firstTextureCoord = 0;
  /// A cache; see `ModelFlag::NormalsValid`.
  Vec3 normal;

  bool operator==(const CornerRecord&) const = default;
};

enum class PolygonFlag : uint32_t {
  OwnColour = 1u << 0,
  FurtherContour = 1u << 1,   ///< A hole or extra outline of the polygon before.
  Textured = 1u << 2,         ///< Its corners carry texture coordinates.
  SphereMapped = 1u << 3,     ///< One of its layers is an environment sphere.
  RenderedMapped = 1u << 4,   ///< One of its layers is a mirror or a rendered environment.
  Flat = 1u << 5,             ///< Has its face normal at every corner.
  ReversedWinding = 1u << 6,  ///< Its normal is the opposite of what the corner order gives.
  Marked = 1u << 7,           ///< Scratch mark for whoever is working on the model.
  OpenOutline = 1u << 8,      ///< Wireframes leave out the closing edge.
  Unused = 1u << 9,           ///< Passes through files; nothing reads it.
  MirrorSurface = 1u << 10,   ///< Left out while the view in this very mirror is rendered.
};

/// A polygon's corners follow those of the polygon before it.
struct PolygonRecord {
  uint16_t cornerCount = 0;
  /// Its layers: a run within the model's slots.
  uint16_t firstSlot = 0;
  uint16_t slotCount = 0;
  SceneColour colour;
  Flags<PolygonFlag> flags;

  bool operator==(const PolygonRecord&) const = default;
};

enum class ModelFlag : uint32_t {
  MarkedForDeletion = 1u << 0,  ///< For the next purge.
  BoundsValid = 1u << 1,
  NormalsValid = 1u << 2,       ///< The corners hold their normals.
  BlackoutCandidate = 1u << 3,  ///< Renders as a black matte when the scene asks for that.
  ShadowCatcher = 1u << 4,      ///< A shadow wall or floor.
};

struct ModelRecord {
  /// `firstMaterialSlot` of a model that has no slots.
  static constexpr uint16_t kNoSlot = 0xFFFF;
  /// `kind` of an outline that came from a vector picture.
  static constexpr uint8_t kImportedOutlineKind = 13;

  // The bounding box, in model space.
  Vec3 minimum;
  Vec3 maximum;

  // Its runs. The store keeps these, for all but the scratch model's counts.
  uint32_t firstPolygon = 0;
  uint32_t firstCorner = 0;
  uint32_t firstVertex = 0;
  uint32_t firstTextureCoord = 0;
  uint16_t firstMaterialSlot = 0;
  uint16_t polygonCount = 0;
  uint16_t cornerCount = 0;
  uint16_t vertexCount = 0;
  uint32_t textureCoordCount = 0;
  uint16_t materialSlotCount = 0;

  /// How many of its slots, from the first, cover the whole model.
  uint8_t modelSlotCount = 0;
  /// Which modelling tool made it.
  uint8_t kind = 0;
  Flags<ModelFlag> flags;

  /// Changes whenever the model's runs are replaced or edited, and never repeats, across models and
  /// scenes alike. Whatever was built from the model is good for as long as this stays the same.
  uint64_t geometryVersion = 0;

  /// Whether it is of a kind that has no back faces to show.
  bool IsClosedSolid() const { return kind == 7 || kind == 8 || kind == 11 || kind == 12; }

  bool operator==(const ModelRecord&) const = default;
};

/// The five runs of a mesh, wherever they lie.
struct MeshView {
  std::span<const PolygonRecord> polygons;
  std::span<const CornerRecord> corners;
  std::span<const VertexRecord> vertices;
  std::span<const TextureCoordRecord> textureCoords;
  std::span<const MaterialSlot> slots;
};

}  // namespace loomcast
