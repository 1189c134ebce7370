// The chunks of record counts, models and spline shapes.

#include <algorithm>
#include <array>
#include <iterator>

#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene_file/loader/chunk_reader.h"
#include "engine/scene_file/loader/old_geometry.h"

namespace loomcast {
namespace {

// The values do not give the order in the file: `ReadMesh` expects texture coordinates, tag 7,
// before slots, tag 6.
enum SectionTag : uint8_t {
  kModelsTag = 1,
  kPolygonsTag = 2,
  kCornersTag = 3,
  kVerticesTag = 4,
  kSlotsTag = 6,
  kTextureCoordsTag = 7,
};

/// Memory is taken only for as many records as the stream still has bytes for.
template <typename Record>
bool ReadRecords(ChunkReader& reader, SectionTag tag, size_t count, std::vector<Record>& records,
                 auto decode) {
  // The section's announced size is ignored; `count` comes from the model's record. A count of
  // 1000 with 600 bytes left is refused before anything is allocated. The tag must be there even
  // for a count of 0.
  if (!reader.ReadSection(tag) || std::cmp_greater(count, reader.stream.Remaining())) return false;
  records.resize(count);
  for (Record& record : records) record = decode(reader.stream);
  return !reader.stream.Error();
}

bool ReadVertices(ChunkReader& reader, FileModel& model) {
  if (!ReadRecords(reader, kVerticesTag, model.record.vertexCount, model.vertices,
                   [](ByteStream& stream) { return stream.ReadVector(); })) {
    return false;
  }
  // There is no first vertex to start a box from, so the bounds stay as the record was decoded.
  if (model.vertices.empty()) return true;

  // Bounds are worked out afresh, replacing those in the record. Vertices (1, 5, 0) and (3, 2, 0)
  // give a minimum of (1, 2, 0) and a maximum of (3, 5, 0).
  Box3 bounds = Box3::Around(model.vertices.front());
  for (const Vec3& vertex : model.vertices) bounds.Include(vertex);
  model.record.minimum = bounds.minimum;
  model.record.maximum = bounds.maximum;
  return true;
}

// `model.record` must be decoded already, as its counts say how long each list is. The chain of &&
// fixes the order of the sections and stops at the first that fails.
bool ReadMesh(ChunkReader& reader, FileModel& model) {
  const ModelRecord& record = model.record;
  const auto decodeCorner =
      reader.contents.digit == 8 ? DecodeCornerRecordShort : DecodeCornerRecord;
  return ReadRecords(reader, kPolygonsTag, record.polygonCount, model.polygons,
                     DecodePolygonRecord) &&
         ReadRecords(reader, kCornersTag, record.cornerCount, model.corners, decodeCorner) &&
         ReadVertices(reader, model) &&
         ReadRecords(reader, kTextureCoordsTag, record.textureCoordCount, model.textureCoords,
                     DecodeTextureCoordRecord) &&
         ReadRecords(reader, kSlotsTag, record.materialSlotCount, model.slots,
                     [](ByteStream& stream) { return MaterialSlot(stream.ReadUInt16()); });
}

// The old layout has no sections for texture coordinates or slots. `OldTextureUnits` is handed the
// contents as they are by now, so settings from a chunk later in the directory come too late for
// it.
bool ReadOldMesh(ChunkReader& reader, FileModel& model) {
  return reader.ReadSection(kPolygonsTag) && ConvertOldPolygons(reader.stream, model) &&
         reader.ReadSection(kCornersTag) &&
         ConvertOldCorners(reader.stream, OldTextureUnits(reader.contents), model) &&
         ReadVertices(reader, model);
}

}  // namespace

bool ReadRecordCounts(ChunkReader& reader) {
  // The records themselves decide how much room is made. The counts only have to be possible.
  constexpr int64_t kLimits[] = {
      kMaxObjects,         kMaxModels,          kMaxGeometryRecords, kMaxGeometryRecords,
      kMaxGeometryRecords, kMaxSplineShapes,    kMaxGeometryRecords, kCameraSlots,
      /*lights*/ 0xFFFF,   kMaxGeometryRecords, kMaxMaterials,       kMaxMaterialSlots,
  };
  const int kinds = reader.recordKinds;
  // The width is not stored but follows from the chunk's size: 12 kinds in 48 bytes are 4 bytes
  // each, in 24 bytes 2 each. Testing `kinds` first avoids dividing by zero.
  const bool wide = kinds > 0 && reader.Size() / kinds == 4;
  std::array<int32_t, std::size(kLimits)> counts{};
  for (int kind = 0; kind < kinds; ++kind) {
    const int32_t count = wide ? reader.stream.ReadInt32() : reader.stream.ReadUInt16();
    // Kinds beyond the table are read and dropped. Kinds that the file lacks stay 0, which is
    // within every limit.
    if (kind < std::ssize(counts)) counts[kind] = count;
  }

  // Without materials these two mean nothing, and may hold anything.
  constexpr int kTextureCoords = 9, kMaterials = 10, kSlots = 11;
  if (counts[kMaterials] == 0) counts[kTextureCoords] = counts[kSlots] = 0;
  return std::ranges::equal(
      counts, kLimits, [](int32_t count, int64_t limit) { return count >= 0 && count <= limit; });
}

bool LoadModelChunk(ChunkReader& reader) {
  std::vector<FileModel>& models = reader.contents.models;
  const std::optional<int> count = reader.ReadRecordSection(kModelsTag, reader.nominalModelSize);
  // Models are appended, so a second chunk of them only gets the room that the first has left.
  if (!count || *count > kMaxModels - std::ssize(models)) return false;

  for (int i = 0; i < *count; ++i) {
    if (!reader.CanContinue()) return false;
    reader.stream.ReadInt16();  // The model's number, which its place gives anyway.
    // The reference holds only until the next `emplace_back`, which may move the list.
    FileModel& model = models.emplace_back();
    model.record = DecodeModelRecord(reader.stream, reader.format);

    if (reader.format.IsOld()) {
      if (!ReadOldMesh(reader, model)) return false;
    } else {
      if (!ReadMesh(reader, model)) return false;
      // Not done when merging, where `hasOldPictures` is false whatever the digit.
      if (reader.contents.hasOldPictures) ExtractOldPictures(model);
    }
    model.record.flags.Clear(ModelFlag::MarkedForDeletion);
  }
  return true;
}

bool LoadSplineShapeChunk(ChunkReader& reader) {
  std::vector<OfObject<ShapeContents>>& shapes = reader.contents.shapes;
  const std::optional<int> count = reader.ReadCount();
  if (!count || *count > kMaxSplineShapes - std::ssize(shapes)) return false;

  for (int i = 0; i < *count; ++i) {
    if (!reader.CanContinue()) return false;
    const int object = reader.stream.ReadInt16();
    // Something other than a shape ends the chunk early; the shapes so far are good.
    if (reader.stream.ReadUInt16() != kShapeTag) return true;
    // Decoded even when it will not be kept, because the next shape starts where this one ends. A
    // damaged shape therefore refuses the file in either case.
    std::optional<ShapeContents> shape = DecodeShapeSection(reader.stream, reader.format);
    if (!shape) return false;
    // If the directory puts the shapes ahead of the objects, they are all dropped here and the
    // chunk still succeeds. The object's number is stored unchecked.
    if (reader.hasObjects) shapes.push_back({object, *std::move(shape)});
  }
  return true;
}

}  // namespace loomcast
