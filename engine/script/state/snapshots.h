// Copies of the scene's objects, cameras and lights, taken at the moments that playback starts from
// or returns to.
#pragma once

#include <optional>

#include "engine/core/record_pool.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/object_attributes.h"
#include "engine/scene/object/object_record.h"

namespace loomcast {

/// An object with the camera or light that it stands for.
struct ObjectState {
  ObjectRecord record;
  std::optional<CameraRecord> camera;
  std::optional<LightRecord> light;

  friend bool operator==(const ObjectState&, const ObjectState&) = default;
};

[[nodiscard]] ObjectState ReadObjectState(ObjectId object);

/// Puts back whole records. The projection follows if the camera is the current one.
void WriteObjectState(ObjectId object, const ObjectState& state);

/// Gives the live object what motion commands can change, and leaves it everything else: the
/// matrix, colour, highlight and visibility, a camera's view, a light's cone.
void ApplyPose(ObjectId object, const ObjectState& pose);

/// `MakeCameraCurrent`, but the camera's object stays as visible as it is.
void LookThroughCamera(ObjectId camera);

/// Records are filed under their own handles. Pointers last until the next store.
class SceneSnapshot {
 public:
  /// Only the cameras that a scene file can hold have snapshots.
  static constexpr size_t kCameraSlotsHeld = 2;

  /// Each is null when the snapshot has no such entry.
  [[nodiscard]] ObjectRecord* Object(ObjectId object) { return objects_.Find(object.Index()); }
  [[nodiscard]] CameraRecord* Camera(CameraId slot);
  [[nodiscard]] LightRecord* Light(LightId light) { return lights_.Find(light.Index()); }
  [[nodiscard]] std::span<ObjectRecord> Objects() { return objects_; }

  [[nodiscard]] std::optional<ObjectState> State(ObjectId object);

  /// The tables grow as needed. False when memory is short.
  [[nodiscard]] bool Store(ObjectId object, const ObjectState& state);
  /// Stores the live object.
  [[nodiscard]] bool Capture(ObjectId object) { return Store(object, ReadObjectState(object)); }
  /// Replaces the snapshot by one of the whole live scene.
  [[nodiscard]] bool CaptureScene();

  /// Later lights move down, as in the scene.
  void EraseLight(LightId light);
  void Free() { *this = {}; }

  /// The first top-level object of the tree that the stored links form.
  ObjectId root;

 private:
  RecordPool<ObjectRecord> objects_;
  RecordPool<LightRecord> lights_;
  std::array<std::optional<CameraRecord>, kCameraSlotsHeld> cameras_;
};

struct ScriptSnapshots {
  SceneSnapshot initial;  ///< As the script begins.
  SceneSnapshot final;    ///< After the whole script, once that is normalised.
  SceneSnapshot path;     ///< The motion-path display's own.
  SceneSnapshot saved;    ///< Between `SaveSceneState` and `RestoreSceneState`.
  ObjectId savedCamera;
};

ScriptSnapshots& Snapshots();

/// Frees all but the saved scene.
void FreeSnapshotTables();

/// Makes the live object the start and the end of its script, and clears the marks that a script
/// leaves on it. False when memory is short.
[[nodiscard]] bool TakeScriptSnapshots(ObjectId object);

/// The same for every object.
[[nodiscard]] bool TakeScriptSnapshots();

/// Sets an attribute in the object's initial and final snapshots, while a script is active.
void SetObjectAttributeInSnapshots(ObjectId object, ObjectAttribute code,
                                   const AttributeValue& value);

}  // namespace loomcast
