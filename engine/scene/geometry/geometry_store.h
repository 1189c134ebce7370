// Reading and editing the polygons, corners, vertices and texture coordinates of models.
//
// Nothing here fails on a bad handle or index: a span is empty, a pointer null, a reference names a
// blank record, `Read` gives nothing and `Write` false. Spans, pointers and references last until
// any model's runs next change size. Every way to edit a model gives it a new geometry version;
// none marks the scene modified.
//
// `kScratchModel` works wherever a model is asked for. Its runs grow, with blank records, to hold
// any index within the builder's limits; its spans are as long as its record's counts say.

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/scene/geometry/geometry_records.h"
#include "engine/scene/geometry/model_table.h"

namespace loomcast {

// Whole runs

std::span<const PolygonRecord> ModelPolygons(ModelId model);
std::span<const CornerRecord> ModelCorners(ModelId model);
std::span<const VertexRecord> ModelVertices(ModelId model);
std::span<const TextureCoordRecord> ModelTextureCoords(ModelId model);
std::span<const MaterialSlot> ModelMaterialSlots(ModelId model);
MeshView ModelMesh(ModelId model);

std::span<PolygonRecord> EditModelPolygons(ModelId model);
std::span<CornerRecord> EditModelCorners(ModelId model);
std::span<VertexRecord> EditModelVertices(ModelId model);
std::span<TextureCoordRecord> EditModelTextureCoords(ModelId model);
std::span<MaterialSlot> EditModelMaterialSlots(ModelId model);

/// For filling in the cached normals and nothing else: the geometry version stays.
std::span<CornerRecord> CornerNormalCache(ModelId model);

// Single records of a model

const PolygonRecord& GetPolygon(ModelId model, int index);
const CornerRecord& GetCorner(ModelId model, int index);
const VertexRecord& GetVertex(ModelId model, int index);
const TextureCoordRecord& GetTextureCoord(ModelId model, int index);

std::optional<PolygonRecord> ReadPolygon(ModelId model, int index);
std::optional<CornerRecord> ReadCorner(ModelId model, int index);
std::optional<VertexRecord> ReadVertex(ModelId model, int index);
std::optional<TextureCoordRecord> ReadTextureCoord(ModelId model, int index);

bool WritePolygon(ModelId model, int index, PolygonRecord polygon);
bool WriteCorner(ModelId model, int index, CornerRecord corner);
bool WriteVertex(ModelId model, int index, VertexRecord vertex);
bool WriteTextureCoord(ModelId model, int index, TextureCoordRecord coord);

/// Where a polygon's corners start in the model's. It adds up all the earlier polygons, so walk a
/// model with `ModelFaces` instead.
std::optional<int> GetPolygonFirstCorner(ModelId model, int polygon);

/// A polygon's corners, given where they start in the model's; none when they are not all there.
std::span<const CornerRecord> PolygonCorners(ModelId model, int polygon, int firstCorner);

// Single records by their place in the whole pool

const PolygonRecord* PolygonRecordAt(uint32_t index);
const CornerRecord* CornerRecordAt(uint32_t index);
const VertexRecord* VertexRecordAt(uint32_t index);
const TextureCoordRecord* TextureCoordRecordAt(uint32_t index);

bool StorePolygonRecord(uint32_t index, const PolygonRecord& polygon);
bool StoreCornerRecord(uint32_t index, const CornerRecord& corner);
bool StoreVertexRecord(uint32_t index, const VertexRecord& vertex);
bool WriteTextureCoordRecord(uint32_t index, const TextureCoordRecord& coord);

/// `GetPolygonFirstCorner` with both counted through the whole pool.
std::optional<uint32_t> GetGlobalFirstCorner(uint32_t polygon);

// The pools

/// Records in use. The reserved model and vertex 0 count.
struct GeometryCounts {
  uint32_t models = 0;
  uint32_t polygons = 0;
  uint32_t corners = 0;
  uint32_t vertices = 0;
  uint32_t textureCoords = 0;
  uint32_t materialSlots = 0;

  bool operator==(const GeometryCounts&) const = default;
};

inline constexpr uint32_t kMaxGeometryRecords = 0x1FFFFFFF;
inline constexpr uint32_t kMaxMaterialSlots = 0x7FFF;

GeometryCounts GetGeometryCounts();

/// Makes room for so many more records. False when that would pass a limit or memory is short.
[[nodiscard]] bool ReserveGeometry(const GeometryCounts& extra);

/// Drops the records past earlier counts, without releasing material uses. That exactly undoes the
/// models appended since and any edits to them, provided that no older model changed size.
void RollBackGeometry(const GeometryCounts& counts);

/// Leaves only the reserved model and vertex 0, and ends any build. False when memory is short.
[[nodiscard]] bool ResetGeometryStore();

}  // namespace loomcast
