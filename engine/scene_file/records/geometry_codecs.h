// Meshes and spline shapes as files store them. See record_format.h for what all codecs share.

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/byte_stream.h"
#include "engine/scene/geometry/geometry_records.h"
#include "engine/scene/spline/spline_shape.h"
#include "engine/scene_file/records/record_format.h"

namespace loomcast {

/// 66 bytes, or 57 in the old layout. Corner normals are not stored, so they never count as valid.
ModelRecord DecodeModelRecord(ByteStream& stream, RecordFormat format);
void EncodeModelRecord(ByteStream& stream, const ModelRecord& model);

/// 16 bytes.
PolygonRecord DecodePolygonRecord(ByteStream& stream);
void EncodePolygonRecord(ByteStream& stream, const PolygonRecord& polygon);

/// 8 bytes; the short form lacks the flags.
CornerRecord DecodeCornerRecord(ByteStream& stream);
CornerRecord DecodeCornerRecordShort(ByteStream& stream);
void EncodeCornerRecord(ByteStream& stream, const CornerRecord& corner);

/// 12 bytes.
TextureCoordRecord DecodeTextureCoordRecord(ByteStream& stream);
void EncodeTextureCoordRecord(ByteStream& stream, const TextureCoordRecord& coord);

/// A spline shape with its control points.
struct ShapeContents {
  SplineShapeRecord record;
  std::vector<ControlPointRecord> points;
};

/// Scene and object files store a shape alike: a tagged record, then its tagged points. This is the
/// first tag, which a reader takes itself to learn whether there is a shape.
inline constexpr uint16_t kShapeTag = 6;

/// Reads what follows `kShapeTag`. Nothing for a stream error, a wrong tag or a negative count.
std::optional<ShapeContents> DecodeShapeSection(ByteStream& stream, RecordFormat format);
/// Writes `kShapeTag` too.
void EncodeShapeSection(ByteStream& stream, const SplineShapeRecord& shape,
                        std::span<const ControlPointRecord> points);

/// Makes the scratch shape of an open build a copy. False when the points do not fit.
[[nodiscard]] bool WriteScratchShape(const ShapeContents& shape);

}  // namespace loomcast
