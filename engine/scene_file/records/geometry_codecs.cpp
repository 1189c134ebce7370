/*
 * Turns meshes and spline shapes into file bytes and back, field after field without seeking. The
 * order of the stream calls is the layout, so an encoder and its decoder must change together.
 * Spare bytes are skipped on reading and written as zeros, which keeps the record sizes fixed. The
 * shape section joins a shape record and its control points into one tagged block, and
 * `WriteScratchShape` hands such a block to the scene. Where a decoder takes a `RecordFormat` it
 * also knows an old layout; the encoders write only the current one.
 */
#include "engine/scene_file/records/geometry_codecs.h"

#include "engine/scene_file/records/fields.h"

namespace loomcast {
namespace {

// Bits without an entry, such as bit 1, are dropped on reading and written as zero.
constexpr StoredFlag<ModelFlag> kModelFlags[] = {
    {0, ModelFlag::MarkedForDeletion}, {2, ModelFlag::BoundsValid},   {3, ModelFlag::NormalsValid},
    {4, ModelFlag::BlackoutCandidate}, {5, ModelFlag::ShadowCatcher},
};

constexpr StoredFlag<PolygonFlag> kPolygonFlags[] = {
    {0, PolygonFlag::OwnColour},       {1, PolygonFlag::FurtherContour},
    {2, PolygonFlag::Textured},        {3, PolygonFlag::SphereMapped},
    {4, PolygonFlag::RenderedMapped},  {5, PolygonFlag::Flat},
    {6, PolygonFlag::ReversedWinding}, {7, PolygonFlag::Marked},
    {9, PolygonFlag::OpenOutline},     {10, PolygonFlag::Unused},
    {11, PolygonFlag::MirrorSurface},
};

constexpr uint16_t kControlPointsTag = 7;
// Three position floats, the weight, two 16-bit words, tension and bias: 12 + 4 + 4 + 8. It is
// both the size written after the tag and the divisor that bounds a stored count, so it must
// follow any change to the control point codec.
constexpr int kControlPointSize = 28;
constexpr int kShapeKindBits = 5;

// The old layout puts the counts before the bounds and stores no material slots or texture
// coordinates of the model. Those fields keep the defaults of a new record, except the first slot,
// which is set to `kNoSlot`.
ModelRecord DecodeModelRecordOld(ByteStream& stream) {
  ModelRecord model;
  model.firstPolygon = stream.ReadUInt32();
  model.firstCorner = stream.ReadUInt32();
  model.firstVertex = stream.ReadUInt32();
  model.firstMaterialSlot = ModelRecord::kNoSlot;
  model.polygonCount = stream.ReadUInt16();
  model.cornerCount = stream.ReadUInt16();
  model.vertexCount = stream.ReadUInt16();
  model.kind = static_cast<uint8_t>(stream.ReadUInt16());
  model.minimum = stream.ReadVector();
  model.maximum = stream.ReadVector();
  SkipBytes(stream, 9);
  // The old word has this flag in bit 1, where the current one has it in bit 2, so `kModelFlags`
  // cannot be used here. The other bits are ignored.
  model.flags.Set(ModelFlag::BoundsValid, ExtractBits(stream.ReadUInt16(), 1, 1) != 0);
  SkipBytes(stream, 2);
  return model;
}

std::optional<SplineShapeRecord> DecodeSplineShapeRecord(ByteStream& stream, RecordFormat format) {
  SplineShapeRecord shape;
  shape.owner = ObjectId(stream.ReadUInt16());
  shape.firstControlPoint = stream.ReadUInt32();
  const int16_t pointCount = stream.ReadInt16();
  const int16_t pointsPerRow = stream.ReadInt16();
  // The counts are read as signed, so a stored 0x8000 or above is refused here, before the
  // conversion to unsigned could make it a huge count. Zero is accepted.
  if (pointCount < 0 || pointsPerRow < 0) return std::nullopt;
  shape.controlPointCount = static_cast<uint32_t>(pointCount);
  shape.pointsPerRow = static_cast<uint32_t>(pointsPerRow);
  shape.steps = stream.ReadByte();
  shape.spareVectorA = stream.ReadVector();
  shape.spareVectorB = stream.ReadVector();
  shape.minimum = stream.ReadVector();
  shape.maximum = stream.ReadVector();

  // The deletion mark, in bit 13, is written but not read.
  const uint32_t word = ExtractBits(stream.ReadUInt16(), 0, 13);
  // The low five bits are the kind and the next eight are flags, which stay at their own bit
  // positions. A word of 0x23 gives kind 3 and flags 0x20.
  shape.kind = static_cast<ShapeKind>(ExtractBits(word, 0, kShapeKindBits));
  shape.flags = Flags<ShapeFlag>::FromBits(InsertBits(word, 0, kShapeKindBits, 0));
  shape.spareVectorC = stream.ReadVector();
  // The old record is one byte longer, 77 against 76. Skipping the wrong number would misplace the
  // tag that follows.
  SkipBytes(stream, format.IsOld() ? 4 : 3);
  return shape;
}

void EncodeSplineShapeRecord(ByteStream& stream, const SplineShapeRecord& shape) {
  stream.WriteUInt16(shape.owner.Index());
  stream.WriteUInt32(shape.firstControlPoint);
  stream.WriteUInt16(static_cast<uint16_t>(shape.controlPointCount));
  stream.WriteUInt16(static_cast<uint16_t>(shape.pointsPerRow));
  stream.WriteByte(shape.steps);
  stream.WriteVector(shape.spareVectorA);
  stream.WriteVector(shape.spareVectorB);
  stream.WriteVector(shape.minimum);
  stream.WriteVector(shape.maximum);
  // The kind takes the place of the low five bits, so no `ShapeFlag` may use them. The flags are
  // stored with their values in memory, which makes those values part of the file format.
  stream.WriteUInt16(static_cast<uint16_t>(
      InsertBits(shape.flags.Bits(), 0, kShapeKindBits, ToUnderlying(shape.kind))));
  stream.WriteVector(shape.spareVectorC);
  WriteZeros(stream, 3);
}

ControlPointRecord DecodeControlPointRecord(ByteStream& stream) {
  ControlPointRecord point;
  for (int axis = 0; axis < 3; ++axis) point.position[axis] = stream.ReadFloat();
  point.weight = stream.ReadFloat();
  point.spareValue = stream.ReadInt16();
  point.spareBits = static_cast<uint8_t>(ExtractBits(stream.ReadUInt16(), 0, 3));
  point.tension = stream.ReadFloat();
  point.bias = stream.ReadFloat();
  return point;
}

void EncodeControlPointRecord(ByteStream& stream, const ControlPointRecord& point) {
  stream.WriteVector(point.position);
  stream.WriteFloat(point.weight);
  stream.WriteUInt16(static_cast<uint16_t>(point.spareValue));
  stream.WriteUInt16(ExtractBits(point.spareBits, 0, 3));
  stream.WriteFloat(point.tension);
  stream.WriteFloat(point.bias);
}

}  // namespace

ModelRecord DecodeModelRecord(ByteStream& stream, RecordFormat format) {
  if (format.IsOld()) return DecodeModelRecordOld(stream);
  ModelRecord model;
  model.minimum = stream.ReadVector();
  model.maximum = stream.ReadVector();
  model.firstPolygon = stream.ReadUInt32();
  model.firstCorner = stream.ReadUInt32();
  model.firstVertex = stream.ReadUInt32();
  model.firstMaterialSlot = stream.ReadUInt16();
  model.firstTextureCoord = stream.ReadUInt32();
  model.polygonCount = stream.ReadUInt16();
  model.cornerCount = stream.ReadUInt16();
  model.vertexCount = stream.ReadUInt16();
  model.materialSlotCount = stream.ReadUInt16();
  model.textureCoordCount = ExtractBits(stream.ReadUInt32(), 0, 16);  // The rest has never counted.
  model.kind = static_cast<uint8_t>(stream.ReadUInt16());
  model.flags = UnpackFlags(stream.ReadUInt16(), kModelFlags);
  // The encoder stores bit 3 as it finds it, so a file can claim valid normals; the claim is
  // dropped here.
  model.flags.Clear(ModelFlag::NormalsValid);
  model.modelSlotCount = stream.ReadByte();
  SkipBytes(stream, 7);
  return model;
}

void EncodeModelRecord(ByteStream& stream, const ModelRecord& model) {
  stream.WriteVector(model.minimum);
  stream.WriteVector(model.maximum);
  stream.WriteUInt32(model.firstPolygon);
  stream.WriteUInt32(model.firstCorner);
  stream.WriteUInt32(model.firstVertex);
  stream.WriteUInt16(model.firstMaterialSlot);
  stream.WriteUInt32(model.firstTextureCoord);
  stream.WriteUInt16(model.polygonCount);
  stream.WriteUInt16(model.cornerCount);
  stream.WriteUInt16(model.vertexCount);
  stream.WriteUInt16(model.materialSlotCount);
  stream.WriteUInt32(model.textureCoordCount);
  stream.WriteUInt16(model.kind);
  stream.WriteUInt16(static_cast<uint16_t>(PackFlags(model.flags, kModelFlags)));
  stream.WriteByte(model.modelSlotCount);
  WriteZeros(stream, 7);
}

PolygonRecord DecodePolygonRecord(ByteStream& stream) {
  PolygonRecord polygon;
  polygon.cornerCount = stream.ReadUInt16();
  polygon.firstSlot = stream.ReadUInt16();
  polygon.slotCount = stream.ReadUInt16();
  polygon.colour = DecodeColourBytes(stream);
  polygon.flags = UnpackFlags(stream.ReadUInt16(), kPolygonFlags);
  SkipBytes(stream, 4);
  return polygon;
}

void EncodePolygonRecord(ByteStream& stream, const PolygonRecord& polygon) {
  stream.WriteUInt16(polygon.cornerCount);
  stream.WriteUInt16(polygon.firstSlot);
  stream.WriteUInt16(polygon.slotCount);
  EncodeColourBytes(stream, polygon.colour);
  stream.WriteUInt16(static_cast<uint16_t>(PackFlags(polygon.flags, kPolygonFlags)));
  WriteZeros(stream, 4);
}

// Reads six bytes and leaves the flags at their defaults. `DecodeCornerRecord` builds on it and
// takes the two flag bytes that follow, so a change here alters both forms.
CornerRecord DecodeCornerRecordShort(ByteStream& stream) {
  CornerRecord corner;
  corner.vertex = stream.ReadUInt16();
  corner.firstTextureCoord = stream.ReadUInt32();
  return corner;
}

CornerRecord DecodeCornerRecord(ByteStream& stream) {
  CornerRecord corner = DecodeCornerRecordShort(stream);
  // No table translates these flags: renumbering `CornerFlag` would change the meaning of stored
  // files.
  corner.flags = Flags<CornerFlag>::FromBits(stream.ReadUInt16());
  return corner;
}

void EncodeCornerRecord(ByteStream& stream, const CornerRecord& corner) {
  stream.WriteUInt16(corner.vertex);
  stream.WriteUInt32(corner.firstTextureCoord);
  stream.WriteUInt16(corner.flags.Bits());
}

TextureCoordRecord DecodeTextureCoordRecord(ByteStream& stream) {
  const auto read = [&] { return stream.ReadInt32(); };
  // A braced list is evaluated from left to right, so the three reads land in u, v and w. The
  // arguments of an ordinary function call would have no such order.
  return {read(), read(), read()};
}

void EncodeTextureCoordRecord(ByteStream& stream, const TextureCoordRecord& coord) {
  stream.WriteInt32(coord.u);
  stream.WriteInt32(coord.v);
  stream.WriteInt32(coord.w);
}

std::optional<ShapeContents> DecodeShapeSection(ByteStream& stream, RecordFormat format) {
  stream.ReadUInt16();  // The nominal size, here and after the next tag.
  const std::optional<SplineShapeRecord> record = DecodeSplineShapeRecord(stream, format);
  // When the record is refused, the tag is not read and the stream stays inside the section, so a
  // caller cannot simply read on after an empty result.
  if (!record || stream.ReadUInt16() != kControlPointsTag) return std::nullopt;
  stream.ReadUInt16();
  // The count is held against the bytes left before memory is taken for it. With 100 bytes left,
  // 100 / 28 allows 3 points, and a count of 4 is refused without an allocation.
  if (stream.Error() || record->controlPointCount > stream.Remaining() / kControlPointSize)
    return std::nullopt;

  ShapeContents shape{*record, std::vector<ControlPointRecord>(record->controlPointCount)};
  for (ControlPointRecord& point : shape.points) point = DecodeControlPointRecord(stream);
  if (stream.Error()) return std::nullopt;
  return shape;
}

// The stored count comes from `shape.controlPointCount`, while the points written come from
// `points`. The two must agree, or a reader would take the wrong number of points and lose its
// place in the stream.
void EncodeShapeSection(ByteStream& stream, const SplineShapeRecord& shape,
                        std::span<const ControlPointRecord> points) {
  constexpr int kShapeSize = 76;
  stream.WriteUInt16(kShapeTag);
  stream.WriteUInt16(kShapeSize);
  EncodeSplineShapeRecord(stream, shape);
  stream.WriteUInt16(kControlPointsTag);
  stream.WriteUInt16(kControlPointSize);
  for (const ControlPointRecord& point : points) EncodeControlPointRecord(stream, point);
}

bool WriteScratchShape(const ShapeContents& shape) {
  // The record goes first, then the points in order from index 0. There is no undo: if point 2 is
  // refused, the record and points 0 and 1 have already been written to the scratch shape.
  if (!WriteSplineShape(kScratchShape, shape.record)) return false;
  int index = 0;
  for (const ControlPointRecord& point : shape.points) {
    if (!WriteControlPoint(kScratchShape, index++, point)) return false;
  }
  return true;
}

}  // namespace loomcast
