#include "engine/authoring/journal/journal_records.h"

#include "engine/core/numeric.h"

namespace loomcast {
namespace {

// Where the object record's flag word keeps what has no flag bit of its own.
constexpr int kShadingShift = 1;
constexpr int kNormalShift = 3;
constexpr int kTypeShift = 9;
constexpr size_t kNameSize = 32;

uint32_t PackedObjectFlags(const ObjectRecord& object) {
  return object.flags.Bits() | uint32_t(object.shadingMode) << kShadingShift |
         uint32_t(object.normalMode) << kNormalShift | uint32_t(object.type) << kTypeShift;
}

template <size_t Size>
FixedRecord<Size> Checked(FixedRecord<Size> record) {
  // A layout that outgrows its size is a fault of this file, found by the tests' size checks.
  return record.Used() <= Size ? record : FixedRecord<Size>();
}

}  // namespace

FixedRecord<journal::kHeaderSize> EncodeHeader(ObjectId object, int32_t kind, SavedParts flags) {
  FixedRecord<journal::kHeaderSize> header;
  header.Put(object.Index()).Put<uint16_t>(0).Put(kind).Put(flags.Bits());
  return header;
}

FixedRecord<journal::kObjectRecordSize> EncodeObjectRecord(const ObjectRecord& object) {
  FixedRecord<journal::kObjectRecordSize> record;
  record.PutText(object.name.View(), kNameSize)
      .Put(PackedObjectFlags(object))
      .Put<uint16_t>(object.options.Bits() | object.materialFeatures.Bits())
      .Put(object.typeIndex)
      .Put(object.splineShape.Index())
      .Put(object.backLink.Index())
      .Put(object.nextSibling.Index())
      .Put(object.firstChild.Index())
      .Put(object.matrix)
      .Put(object.pivot);
  for (int32_t edge : {object.screenBox.left, object.screenBox.top, object.screenBox.right,
                       object.screenBox.bottom}) {
    record.Put(Saturate<int16_t>(edge));
  }
  record.Put(object.colour.ToWord())
      .Put(object.highlightStrength)
      .Put(object.highlightSize)
      .Put(static_cast<int32_t>(object.firstMotionRecord.Index()))
      .Put(static_cast<int32_t>(object.currentInterval.Index()))
      .Put(object.elapsedDuration)
      .Put(object.intervalLength)
      .Put(object.intervalEndFrame)
      .Put(object.storedPosition)
      .Put(object.storedDirection)
      .Put(object.oldPictureNumbers)
      .Put(object.spareIndex);
  return Checked(record);
}

FixedRecord<journal::kMatrixSize> EncodeMatrix(const Matrix4& matrix) {
  FixedRecord<journal::kMatrixSize> record;
  record.Put(matrix);
  return record;
}

FixedRecord<journal::kLightRecordSize> EncodeLightRecord(const LightRecord& light) {
  FixedRecord<journal::kLightRecordSize> record;
  record.Put(light.localPosition)
      .Put(light.worldPosition)
      .Put(light.localTarget)
      .Put(light.worldTarget)
      .Put(light.coneAngle)
      .Put(light.hotSpotFalloff)
      .Put(light.hotSpotSize)
      .Put(light.highlightSize)
      .Put(light.attenuationDistance)
      .Put(light.flags.Bits())
      .Put(light.extraRepeats)
      .Put(static_cast<uint8_t>(light.kind));
  return Checked(record);
}

FixedRecord<journal::kCameraRecordSize> EncodeCameraRecord(const CameraRecord& camera) {
  FixedRecord<journal::kCameraRecordSize> record;
  record.Put(camera.object.Index())
      .Put(static_cast<int16_t>(camera.kind))
      .Put(camera.placement)
      .Put(camera.orientation)
      .Put(camera.eye)
      .Put(camera.targetDistance)
      .Put(camera.lens)
      .Put(camera.iconScale);
  return Checked(record);
}

FixedRecord<journal::kSplineShapeSize> EncodeSplineShape(const SplineShapeRecord& shape) {
  FixedRecord<journal::kSplineShapeSize> record;
  record.Put(shape.owner.Index())
      .Put(shape.steps)
      .Put(static_cast<uint8_t>(shape.kind))
      .Put(shape.firstControlPoint)
      .Put(shape.controlPointCount)
      .Put(shape.pointsPerRow)
      .Put(shape.flags.Bits())
      .Put(shape.minimum)
      .Put(shape.maximum)
      .Put(shape.spareVectorA)
      .Put(shape.spareVectorB)
      .Put(shape.spareVectorC);
  return Checked(record);
}

FixedRecord<journal::kControlPointSize> EncodeControlPoint(const ControlPointRecord& point) {
  FixedRecord<journal::kControlPointSize> record;
  record.Put(point.position)
      .Put(point.weight)
      .Put(point.tension)
      .Put(point.bias)
      .Put(point.spareValue)
      .Put(point.spareBits);
  return Checked(record);
}

FixedRecord<journal::kModelRecordSize> EncodeModelRecord(const ModelRecord& model) {
  FixedRecord<journal::kModelRecordSize> record;
  record.Put(model.minimum)
      .Put(model.maximum)
      .Put(model.firstPolygon)
      .Put(model.firstCorner)
      .Put(model.firstVertex)
      .Put(model.firstTextureCoord)
      .Put(model.textureCoordCount)
      .Put(model.firstMaterialSlot)
      .Put(model.polygonCount)
      .Put(model.cornerCount)
      .Put(model.vertexCount)
      .Put(model.materialSlotCount)
      .Put(model.modelSlotCount)
      .Put(model.kind)
      .Put(model.flags.Bits())
      .Put(model.geometryVersion);
  return Checked(record);
}

FixedRecord<journal::kPolygonSize> EncodePolygon(const PolygonRecord& polygon) {
  FixedRecord<journal::kPolygonSize> record;
  record.Put(polygon.cornerCount)
      .Put(polygon.firstSlot)
      .Put(polygon.slotCount)
      .Skip(2)
      .Put(polygon.colour.ToWord())
      .Put(polygon.flags.Bits());
  return Checked(record);
}

FixedRecord<journal::kCornerSize> EncodeCorner(const CornerRecord& corner) {
  FixedRecord<journal::kCornerSize> record;
  record.Put(corner.vertex)
      .Put(corner.flags.Bits())
      .Put(corner.firstTextureCoord)
      .Put(corner.normal);
  return Checked(record);
}

FixedRecord<journal::kMotionRecordSize> EncodeMotionRecord(const MotionRecord& motion) {
  FixedRecord<journal::kMotionRecordSize> record;
  record.Put(static_cast<int32_t>(motion.code))
      .Put(motion.payloadLength)
      .Put(motion.flags.Bits())
      .Put(static_cast<int32_t>(motion.next.Index()))
      .Put(static_cast<int32_t>(motion.previous.Index()))
      .Put(motion.value)
      .Put(static_cast<int32_t>(motion.easing.mode))
      .Put(motion.easing.tensionOrEaseIn)
      .Put(motion.easing.continuityOrEaseOut)
      .Put(motion.easing.bias);
  return Checked(record);
}

FixedRecord<journal::kFilePathSize> EncodeFilePath(std::string_view path) {
  FixedRecord<journal::kFilePathSize> record;
  // The last byte always ends the text.
  record.PutText(path, journal::kFilePathSize - 1);
  return record;
}

}  // namespace loomcast
