// The records of the undo journal, as bytes.
//
// A record is a 12-byte header and its data, all little-endian. Scene records are stored field by
// field in fixed sizes, padded with zeros, so that the journal holds no pointer and no stray byte.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/byte_order.h"
#include "engine/core/flags.h"
#include "engine/core/matrix.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/geometry/geometry_records.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/object_record.h"
#include "engine/scene/spline/spline_shape.h"
#include "engine/script/motion/motion_store.h"

namespace loomcast {

/// Besides the edit codes themselves, which are kinds too.
enum class JournalKind : int32_t {
  LinkTable = 29,
  MaterialStates = 48,
  ObjectState = 51,
  NoRecord = 52,  ///< The edit cannot be journalled, and empties the journal.
  DeletedObject = 53,
  Ignored = 54,
};

/// What an object state record holds, after its header.
enum class SavedPart : uint32_t {
  SplineShape = 0x01,  ///< The shape record and its control points.
  ModelData = 0x02,
  Object = 0x04,  ///< With the object's world matrix.
  MaterialStates = 0x08,
  Light = 0x10,
  Camera = 0x20,
};
using SavedParts = Flags<SavedPart>;

namespace journal {

inline constexpr size_t kHeaderSize = 12;
inline constexpr size_t kObjectRecordSize = 200;
inline constexpr size_t kMatrixSize = 64;
inline constexpr size_t kLightRecordSize = 76;
inline constexpr size_t kCameraRecordSize = 160;
inline constexpr size_t kSplineShapeSize = 84;
inline constexpr size_t kControlPointSize = 32;
inline constexpr size_t kFilePathSize = 343;
inline constexpr size_t kMotionRecordSize = 40;
inline constexpr size_t kModelRecordSize = 64;
inline constexpr size_t kPolygonSize = 20;
inline constexpr size_t kCornerSize = 24;
inline constexpr size_t kVertexSize = 12;
inline constexpr size_t kTextureCoordSize = 12;
inline constexpr size_t kMaterialStateSize = 8;
inline constexpr size_t kLinkEntrySize = 12;
inline constexpr size_t kScriptStateSize = 836;

}  // namespace journal

/// A text field of `length` bytes: as much of the text as fits, then zeros.
struct TextField {
  std::string_view text;
  size_t length;
};

/// Bytes left zero between fields.
struct Padding {
  size_t count;
};

/// Fills a record of exactly `Size` bytes from the front; what is not written stays zero.
template <size_t Size>
class FixedRecord {
 public:
  template <Number T>
  FixedRecord& Put(T value) {
    static_assert(sizeof(T) <= Size);
    if (at_ + sizeof(T) <= Size) StoreLittle<T>(bytes_.data() + at_, value);
    at_ += sizeof(T);
    return *this;
  }
  FixedRecord& Put(Vec3 v) { return Put(v.x).Put(v.y).Put(v.z); }
  FixedRecord& Put(const Matrix4& matrix) {
    for (float value : matrix.m) Put(value);
    return *this;
  }
  /// At most `length` bytes of the text, then zeros.
  FixedRecord& PutText(std::string_view text, size_t length) {
    for (size_t i = 0; i < length; ++i) Put<uint8_t>(i < text.size() ? text[i] : 0);
    return *this;
  }
  FixedRecord& Put(TextField text) { return PutText(text.text, text.length); }
  FixedRecord& Put(Padding padding) { return Skip(padding.count); }
  FixedRecord& Skip(size_t count) {
    at_ += count;
    return *this;
  }

  /// The bytes, once every field has been put. Too many fields for the size is a fault here.
  const std::array<uint8_t, Size>& Bytes() const { return bytes_; }
  size_t Used() const { return at_; }

 private:
  std::array<uint8_t, Size> bytes_{};
  size_t at_ = 0;
};

/// A record of the fields in their order. A layout that outgrows its size gives all zeros: a
/// fault of the layout, which the tests' checks of every record's bytes find.
template <size_t Size, typename... Fields>
FixedRecord<Size> EncodeFields(const Fields&... fields) {
  FixedRecord<Size> record;
  (record.Put(fields), ...);
  return record.Used() <= Size ? record : FixedRecord<Size>();
}

FixedRecord<journal::kHeaderSize> EncodeHeader(ObjectId object, int32_t kind, SavedParts flags);
FixedRecord<journal::kObjectRecordSize> EncodeObjectRecord(const ObjectRecord& object);
FixedRecord<journal::kMatrixSize> EncodeMatrix(const Matrix4& matrix);
FixedRecord<journal::kLightRecordSize> EncodeLightRecord(const LightRecord& light);
FixedRecord<journal::kCameraRecordSize> EncodeCameraRecord(const CameraRecord& camera);
FixedRecord<journal::kSplineShapeSize> EncodeSplineShape(const SplineShapeRecord& shape);
FixedRecord<journal::kControlPointSize> EncodeControlPoint(const ControlPointRecord& point);
FixedRecord<journal::kModelRecordSize> EncodeModelRecord(const ModelRecord& model);
FixedRecord<journal::kPolygonSize> EncodePolygon(const PolygonRecord& polygon);
FixedRecord<journal::kCornerSize> EncodeCorner(const CornerRecord& corner);
FixedRecord<journal::kMotionRecordSize> EncodeMotionRecord(const MotionRecord& record);
FixedRecord<journal::kFilePathSize> EncodeFilePath(std::string_view path);

}  // namespace loomcast
