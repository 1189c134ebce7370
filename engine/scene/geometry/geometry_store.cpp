/*
 * Gives access to the pools that hold the records of all models, in two ways: by model and index
 * within its run, or by position in the whole pool. Most functions here only fix the record type
 * for the templates of runs.h. The Edit functions renew the model's geometry version before they
 * hand out a writable run, so that whatever was built from the old geometry can be told to be out
 * of date. Counts taken with GetGeometryCounts can later be passed to RollBackGeometry to cut off
 * what was appended since.
 */
#include "engine/scene/geometry/geometry_store.h"

#include "engine/scene/geometry/runs.h"

namespace loomcast {
namespace {

constexpr size_t kModelGrowthStep = 1024;

template <typename Record>
std::span<Record> EditRun(ModelId model) {
  // The version changes when the span is handed out, whether or not anything is then written.
  // Later writes through a span that was kept do not change it again, so take a new one for each
  // round of edits.
  RenewGeometryVersion(GetModel(model));
  return RunOf<Record>(model);
}

template <typename Record>
const Record& GetRecord(ModelId model, int index) {
  // One blank per record type stands in for a record that is not found, so callers always get a
  // valid reference. Where a missing record must be told from a default one, use the Read
  // functions.
  static constexpr Record kBlank{};
  const Record* record = FindRecord<Record>(model, index);
  return record ? *record : kBlank;
}

template <typename Record>
uint32_t PoolCount() {
  return static_cast<uint32_t>(PoolOf<Record>().size());
}

}  // namespace

GeometryStore& GetGeometryStore() {
  static GeometryStore store;
  return store;
}

std::span<const PolygonRecord> ModelPolygons(ModelId model) { return RunOf<PolygonRecord>(model); }
std::span<const CornerRecord> ModelCorners(ModelId model) { return RunOf<CornerRecord>(model); }
std::span<const VertexRecord> ModelVertices(ModelId model) { return RunOf<VertexRecord>(model); }
std::span<const TextureCoordRecord> ModelTextureCoords(ModelId model) {
  return RunOf<TextureCoordRecord>(model);
}
std::span<const MaterialSlot> ModelMaterialSlots(ModelId model) {
  return RunOf<MaterialSlot>(model);
}

// The result is five spans into the pools, not a copy of the mesh.
MeshView ModelMesh(ModelId model) {
  return {ModelPolygons(model), ModelCorners(model), ModelVertices(model),
          ModelTextureCoords(model), ModelMaterialSlots(model)};
}

std::span<PolygonRecord> EditModelPolygons(ModelId model) { return EditRun<PolygonRecord>(model); }
std::span<CornerRecord> EditModelCorners(ModelId model) { return EditRun<CornerRecord>(model); }
std::span<VertexRecord> EditModelVertices(ModelId model) { return EditRun<VertexRecord>(model); }
std::span<TextureCoordRecord> EditModelTextureCoords(ModelId model) {
  return EditRun<TextureCoordRecord>(model);
}
std::span<MaterialSlot> EditModelMaterialSlots(ModelId model) {
  return EditRun<MaterialSlot>(model);
}

// Writable like EditModelCorners, but the version stays the same. Normals are a cache worked out
// from the mesh, and filling them in must not make things built from the model look stale. Change
// nothing but normals through this span.
std::span<CornerRecord> CornerNormalCache(ModelId model) { return RunOf<CornerRecord>(model); }

const PolygonRecord& GetPolygon(ModelId model, int index) {
  return GetRecord<PolygonRecord>(model, index);
}
const CornerRecord& GetCorner(ModelId model, int index) {
  return GetRecord<CornerRecord>(model, index);
}
const VertexRecord& GetVertex(ModelId model, int index) {
  return GetRecord<VertexRecord>(model, index);
}
const TextureCoordRecord& GetTextureCoord(ModelId model, int index) {
  return GetRecord<TextureCoordRecord>(model, index);
}

std::optional<PolygonRecord> ReadPolygon(ModelId model, int index) {
  return ReadRecord<PolygonRecord>(model, index);
}
std::optional<CornerRecord> ReadCorner(ModelId model, int index) {
  return ReadRecord<CornerRecord>(model, index);
}
std::optional<VertexRecord> ReadVertex(ModelId model, int index) {
  return ReadRecord<VertexRecord>(model, index);
}
std::optional<TextureCoordRecord> ReadTextureCoord(ModelId model, int index) {
  return ReadRecord<TextureCoordRecord>(model, index);
}

bool WritePolygon(ModelId model, int index, PolygonRecord polygon) {
  return WriteRecord(model, index, polygon);
}
bool WriteCorner(ModelId model, int index, CornerRecord corner) {
  return WriteRecord(model, index, corner);
}
bool WriteVertex(ModelId model, int index, VertexRecord vertex) {
  return WriteRecord(model, index, vertex);
}
bool WriteTextureCoord(ModelId model, int index, TextureCoordRecord coord) {
  return WriteRecord(model, index, coord);
}

std::span<const CornerRecord> PolygonCorners(ModelId model, int polygon, int firstCorner) {
  const std::span<const CornerRecord> corners = ModelCorners(model);
  // A bad polygon index gives the blank record with no corners, and so an empty span.
  const int count = GetPolygon(model, polygon).cornerCount;
  // The subtraction is signed, so a count larger than the run gives a negative limit and refuses
  // every start. With 10 corners and a polygon of 4, a start of 6 passes and 7 does not.
  if (firstCorner < 0 || firstCorner > std::ssize(corners) - count) return {};
  return corners.subspan(firstCorner, count);
}

// The start is not stored, so it is added up from the polygons before: with corner counts 4, 3 and
// 5, polygon 2 starts at corner 7. The cost grows with the index; to go through a whole model,
// walk it with ModelFaces instead.
std::optional<int> GetPolygonFirstCorner(ModelId model, int polygon) {
  const PolygonRecord* record = FindRecord<PolygonRecord>(model, polygon);
  if (!record) return std::nullopt;
  int64_t first = 0;
  for (const PolygonRecord& earlier : std::span(record - polygon, record))
    first += earlier.cornerCount;
  // The sum is kept in 64 bits, as 65535 polygons of 65535 corners would overflow an int, and is
  // then capped at 65535, the largest corner count a model can record.
  return static_cast<int>(std::min<int64_t>(first, std::numeric_limits<uint16_t>::max()));
}

// From here on indices count through the whole pool: polygon 2 of a model whose firstPolygon is 10
// is record 12.
const PolygonRecord* PolygonRecordAt(uint32_t index) { return PoolOf<PolygonRecord>().Find(index); }
const CornerRecord* CornerRecordAt(uint32_t index) { return PoolOf<CornerRecord>().Find(index); }
const VertexRecord* VertexRecordAt(uint32_t index) { return PoolOf<VertexRecord>().Find(index); }
const TextureCoordRecord* TextureCoordRecordAt(uint32_t index) {
  return PoolOf<TextureCoordRecord>().Find(index);
}

bool StorePolygonRecord(uint32_t index, const PolygonRecord& polygon) {
  return StoreRecord(index, polygon);
}
bool StoreCornerRecord(uint32_t index, const CornerRecord& corner) {
  return StoreRecord(index, corner);
}
bool StoreVertexRecord(uint32_t index, const VertexRecord& vertex) {
  return StoreRecord(index, vertex);
}
bool WriteTextureCoordRecord(uint32_t index, const TextureCoordRecord& coord) {
  return StoreRecord(index, coord);
}

// Goes from pool index to model index and back. For polygon 42 of a model with firstPolygon 40 and
// firstCorner 160, the local index is 2; if that polygon starts at local corner 7, the result is
// 167.
std::optional<uint32_t> GetGlobalFirstCorner(uint32_t polygon) {
  const ModelId owner = OwnerOf<PolygonRecord>(polygon);
  const ModelRecord& model = GetModel(owner);
  const auto first = GetPolygonFirstCorner(owner, static_cast<int>(polygon - model.firstPolygon));
  if (!first) return std::nullopt;
  return model.firstCorner + static_cast<uint32_t>(*first);
}

GeometryCounts GetGeometryCounts() {
  return {static_cast<uint32_t>(ModelCount()), PoolCount<PolygonRecord>(),
          PoolCount<CornerRecord>(),           PoolCount<VertexRecord>(),
          PoolCount<TextureCoordRecord>(),     PoolCount<MaterialSlot>()};
}

// Stops at the first pool that cannot get its room. Nothing here gives back what the earlier pools
// have already reserved.
bool ReserveGeometry(const GeometryCounts& extra) {
  return ReserveInSteps(GetGeometryStore().models, extra.models, kModelGrowthStep, kMaxModels) &&
         ReserveRecords<PolygonRecord>(extra.polygons) &&
         ReserveRecords<CornerRecord>(extra.corners) &&
         ReserveRecords<VertexRecord>(extra.vertices) &&
         ReserveRecords<TextureCoordRecord>(extra.textureCoords) &&
         ReserveRecords<MaterialSlot>(extra.materialSlots);
}

// Truncating only takes records off the end, so this undoes additions but does not bring back
// anything removed or changed since the counts were taken.
void RollBackGeometry(const GeometryCounts& counts) {
  GetGeometryStore().models.Truncate(counts.models);
  PoolOf<PolygonRecord>().Truncate(counts.polygons);
  PoolOf<CornerRecord>().Truncate(counts.corners);
  PoolOf<VertexRecord>().Truncate(counts.vertices);
  PoolOf<TextureCoordRecord>().Truncate(counts.textureCoords);
  PoolOf<MaterialSlot>().Truncate(counts.materialSlots);
}

bool ResetGeometryStore() {
  EndModelBuild();
  GeometryStore& store = GetGeometryStore();
  // With None, the next appended point opens a new build instead of carrying on with the one just
  // ended.
  store.appended = AppendedInput::None;

  // The pools keep their first room, so only the very first reset can fail.
  RollBackGeometry({});
  constexpr GeometryCounts kFirstRoom{
      .models = 100, .polygons = 500, .corners = 2000, .vertices = 500};
  // Shrinking comes first and reserving second, so a pool that had grown and one that is still
  // empty both end up with the same room.
  const auto startWith = [](auto& pool, size_t room) {
    pool.ShrinkTo(room);
    return pool.Reserve(room);
  };
  PoolOf<TextureCoordRecord>().Free();
  PoolOf<MaterialSlot>().Free();
  // The models and vertices start with one default record each, so the first ones added after a
  // reset get index 1. Polygons and corners start empty.
  return startWith(store.models, kFirstRoom.models) && store.models.Resize(1) &&
         startWith(PoolOf<VertexRecord>(), kFirstRoom.vertices) &&
         PoolOf<VertexRecord>().Resize(1) &&
         startWith(PoolOf<PolygonRecord>(), kFirstRoom.polygons) &&
         startWith(PoolOf<CornerRecord>(), kFirstRoom.corners);
}

}  // namespace loomcast
