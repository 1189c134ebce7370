// The scene's cameras: eight fixed slots, each owned by a camera object whose type index is the
// slot's number.
//
// Nothing here marks the scene modified. view.h has the operations on the current camera.

#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/core/matrix.h"
#include "engine/core/vector.h"
#include "engine/scene/attribute.h"
#include "engine/scene/ids.h"

namespace loomcast {

inline constexpr int kCameraSlots = 8;

/// A focal length of 25 mm.
inline constexpr float kDefaultLens = static_cast<float>(25.0 / (3.0 * 22.0472));
/// The target distance that goes with a lens of 1.
inline constexpr double kReferenceDistance = 600;
inline constexpr float kDefaultTargetDistance =
    static_cast<float>(kDefaultLens * kReferenceDistance);

/// The values are those of the owner's `ObjectType`.
enum class CameraKind : int16_t {
  Unset = 0,
  Ordinary = 2,
  Special = 4,
};

/// The world's z points at the viewer, the view's away from the eye.
constexpr Vec3 MirrorZ(Vec3 v) { return {v.x, v.y, -v.z}; }

/// A world point reaches view space, where the camera looks along +z, in four steps: z is mirrored,
/// `placement` applies, the mirrored eye moves to the origin, and `orientation` applies.
struct CameraRecord {
  ObjectId object;
  Matrix4 placement;    ///< Revolves the world in front of the camera.
  Matrix4 orientation;  ///< Aims the camera about its eye.
  Vec3 eye;
  float targetDistance = 0;
  float lens = 0;  ///< At the target the frame is `targetDistance / (3 * lens)` wide.
  float iconScale = 0;
  CameraKind kind = CameraKind::Unset;

  bool operator==(const CameraRecord&) const = default;
};

/// A plain value: copy it to save the cameras, and assign it to put them back.
struct CameraTable {
  std::array<CameraRecord, kCameraSlots> records;
  std::array<ObjectId, kCameraSlots> owners;  ///< None for a free slot.

  ObjectId currentCamera{0};  ///< Change it with `MakeCameraCurrent`.
  ObjectId mainCamera{0};
  /// The special cameras: the one that looks through a spot light, and one a scene file may bring.
  ObjectId lightCamera;
  ObjectId secondCamera;

  void ForgetSpecialCameras() { lightCamera = secondCamera = {}; }

  bool operator==(const CameraTable&) const = default;
};

CameraTable& Cameras();

// Access

/// Never fails: a bad or free slot gives a blank record (see `BlankRecord`).
CameraRecord& CameraRecordAt(CameraId slot);

/// These fail for a bad or free slot. Writing the current camera does not update the projection;
/// `MakeCameraCurrent` does.
std::optional<CameraRecord> ReadCamera(CameraId slot);
bool WriteCamera(CameraId slot, const CameraRecord& record);

enum class CameraAttribute {
  Object = 701,
  Placement = 702,
  Orientation = 703,
  Eye = 704,
  TargetDistance = 705,
  Lens = 706,
  IconScale = 707,
  Kind = 708,
};

std::optional<AttributeValue> GetCameraAttribute(CameraId slot, CameraAttribute code);
[[nodiscard]] bool SetCameraAttribute(CameraId slot, CameraAttribute code,
                                      const AttributeValue& value);

Matrix4 BuildWorldToViewMatrix(const CameraRecord& camera);

// Camera objects

enum class CameraName {
  None = 0,
  LightCam = 1,
  DcCamera = 2,
};

/// Makes a top-level camera object in the first free slot. None, with nothing changed, when every
/// slot is taken or no object can be made.
[[nodiscard]] ObjectId AllocateCameraSlot(CameraName name);

/// Turns the object into a camera and, if it owns a slot, puts that camera back on the z axis,
/// looking at the origin. An ordinary camera also loses its name.
void InitCameraObject(ObjectId object);

/// Frees every slot and makes a new camera in the first, which becomes the current and the main
/// camera. False when no object can be made.
[[nodiscard]] bool CreateDefaultCamera();

/// Gives each slot to the live camera object that names it, and frees those that none names. Of
/// several objects that name one slot, the last gets it.
void RebindCameraSlots();

}  // namespace loomcast
