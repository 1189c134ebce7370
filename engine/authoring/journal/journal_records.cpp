/*
 * Packs scene records into the fixed-size byte records of the undo journal. Each function lists
 * the fields of one record type in their stored order and passes them to `EncodeFields`, with the
 * size from the journal's constants as template argument. Object references go in as indices and
 * motion records as numbers, while modes and kinds are cast to a stated width or folded into a
 * flag word. Changing the order, width or padding of a field changes the stored layout, so
 * whatever reads the records has to change with it.
 */
#include "engine/authoring/journal/journal_records.h"

#include "engine/core/numeric.h"

namespace loomcast {
namespace {

// Where the object record's flag word keeps what has no flag bit of its own.
constexpr int kShadingShift = 1;
// The shading mode has the two bits below this one, 1 and 2; a larger value would run into the
// normal mode.
constexpr int kNormalShift = 3;
constexpr int kTypeShift = 9;
constexpr size_t kNameSize = 32;

// Merges three small values into the flag word, whose own flags must leave those bits clear.
// Shading mode 2, normal mode 1 and type 3 add 4, 8 and 1536, which makes 1548.
uint32_t PackedObjectFlags(const ObjectRecord& object) {
  return object.flags.Bits() | uint32_t(object.shadingMode) << kShadingShift |
         uint32_t(object.normalMode) << kNormalShift | uint32_t(object.type) << kTypeShift;
}

}  // namespace

FixedRecord<journal::kHeaderSize> EncodeHeader(ObjectId object, int32_t kind, SavedParts flags) {
  return EncodeFields<journal::kHeaderSize>(object.Index(), uint16_t{0}, kind, flags.Bits());
}

// The options and the material features share one 16-bit word, so their bits must not overlap, and
// bits above the sixteenth are cut off.
FixedRecord<journal::kObjectRecordSize> EncodeObjectRecord(const ObjectRecord& object) {
  // The box's edges are stored in 16 bits and saturated to fit: an edge at 40000 is kept as 32767,
  // where a plain cast would wrap it to -25536.
  const PixelRect& box = object.screenBox;
  return EncodeFields<journal::kObjectRecordSize>(
      TextField{object.name.View(), kNameSize}, PackedObjectFlags(object),
      static_cast<uint16_t>(object.options.Bits() | object.materialFeatures.Bits()),
      object.typeIndex, object.splineShape.Index(), object.backLink.Index(),
      object.nextSibling.Index(), object.firstChild.Index(), object.matrix, object.pivot,
      Saturate<int16_t>(box.left), Saturate<int16_t>(box.top), Saturate<int16_t>(box.right),
      Saturate<int16_t>(box.bottom), object.colour.ToWord(), object.highlightStrength,
      object.highlightSize, static_cast<int32_t>(StoredRecordNumber(object.firstMotionRecord)),
      static_cast<int32_t>(StoredRecordNumber(object.currentInterval)), object.elapsedDuration,
      object.intervalLength, object.intervalEndFrame, object.storedPosition, object.storedDirection,
      object.oldPictureNumbers, object.spareIndex);
}

FixedRecord<journal::kMatrixSize> EncodeMatrix(const Matrix4& matrix) {
  return EncodeFields<journal::kMatrixSize>(matrix);
}

// Position and target go in both in local and in world space, so neither pair has to be derived
// from the other.
FixedRecord<journal::kLightRecordSize> EncodeLightRecord(const LightRecord& light) {
  return EncodeFields<journal::kLightRecordSize>(
      light.localPosition, light.worldPosition, light.localTarget, light.worldTarget,
      light.coneAngle, light.hotSpotFalloff, light.hotSpotSize, light.highlightSize,
      light.attenuationDistance, light.flags.Bits(), static_cast<uint8_t>(light.kind),
      light.extraRepeats);
}

// The padding follows the object's index, and the kind is narrowed to 16 bits at the end.
FixedRecord<journal::kCameraRecordSize> EncodeCameraRecord(const CameraRecord& camera) {
  return EncodeFields<journal::kCameraRecordSize>(
      camera.object.Index(), Padding{2}, camera.placement, camera.orientation, camera.eye,
      camera.targetDistance, camera.lens, camera.iconScale, static_cast<int16_t>(camera.kind));
}

// The kind must stay below 32 and the flags must leave the five lowest bits clear, or the two
// could not be told apart: kind 3 with the flag of value 32 is stored as 35. The spare vectors are
// carried along like the other fields.
FixedRecord<journal::kSplineShapeSize> EncodeSplineShape(const SplineShapeRecord& shape) {
  // Each field on a boundary of its own size; the kind takes the five bits below the flags.
  return EncodeFields<journal::kSplineShapeSize>(
      shape.owner.Index(), Padding{2}, shape.firstControlPoint, shape.controlPointCount,
      shape.pointsPerRow, shape.steps, Padding{3}, shape.spareVectorA, shape.spareVectorB,
      shape.minimum, shape.maximum, shape.flags.Bits() | uint32_t(shape.kind), shape.spareVectorC);
}

FixedRecord<journal::kControlPointSize> EncodeControlPoint(const ControlPointRecord& point) {
  // The braces widen the spare bits to a full 32-bit field and would refuse to compile a narrowing
  // conversion.
  return EncodeFields<journal::kControlPointSize>(point.position, point.weight, point.tension,
                                                  point.bias, point.spareValue,
                                                  uint32_t{point.spareBits});
}

// Holds where the model's polygons, corners, vertices, slots and texture coordinates begin and how
// many there are, not the elements themselves; polygons and corners have encoders of their own.
FixedRecord<journal::kModelRecordSize> EncodeModelRecord(const ModelRecord& model) {
  // Each field on a boundary of its own size. The geometry version only tells the device what it
  // has built, and is not kept.
  return EncodeFields<journal::kModelRecordSize>(
      model.minimum, model.maximum, model.firstPolygon, model.firstCorner, model.firstVertex,
      model.firstMaterialSlot, Padding{2}, model.firstTextureCoord, model.polygonCount,
      model.cornerCount, model.vertexCount, model.materialSlotCount, model.textureCoordCount,
      model.kind, model.modelSlotCount, Padding{2}, model.flags.Bits());
}

// The slots go in as a first index and a count, the corners as a count alone.
FixedRecord<journal::kPolygonSize> EncodePolygon(const PolygonRecord& polygon) {
  return EncodeFields<journal::kPolygonSize>(polygon.cornerCount, polygon.firstSlot,
                                             polygon.slotCount, Padding{2}, polygon.colour.ToWord(),
                                             polygon.flags.Bits());
}

FixedRecord<journal::kCornerSize> EncodeCorner(const CornerRecord& corner) {
  // Each field on a boundary of its own size, the value kept with the corner last.
  return EncodeFields<journal::kCornerSize>(corner.vertex, Padding{2}, corner.firstTextureCoord,
                                            corner.normal, corner.flags.Bits());
}

// The links to the next and previous motion records are written as record numbers. Of the payload
// only the length goes in. The easing mode precedes its parameters, two of which change meaning
// with it: tension or ease-in, continuity or ease-out.
FixedRecord<journal::kMotionRecordSize> EncodeMotionRecord(const MotionRecord& motion) {
  return EncodeFields<journal::kMotionRecordSize>(
      static_cast<int32_t>(motion.code), motion.payloadLength, motion.flags.Bits(),
      static_cast<int32_t>(StoredRecordNumber(motion.next)),
      static_cast<int32_t>(StoredRecordNumber(motion.previous)), motion.value,
      static_cast<int32_t>(motion.easing.mode), motion.easing.tensionOrEaseIn,
      motion.easing.continuityOrEaseOut, motion.easing.bias);
}

FixedRecord<journal::kFilePathSize> EncodeFilePath(std::string_view path) {
  // Text alone makes up this record, so it is filled directly and not through `EncodeFields`.
  FixedRecord<journal::kFilePathSize> record;
  // The last byte always ends the text.
  record.PutText(path, journal::kFilePathSize - 1);
  return record;
}

}  // namespace loomcast
