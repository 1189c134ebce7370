/*
 * Copies object, camera and light records between the live scene and snapshot tables. Capturing
 * reads a live object into one combined state and files its parts under their own indexes; reading
 * a snapshot joins them again. A state goes back to the scene either as whole records or as a pose
 * that leaves the rest of the object alone. Both ways refresh the view when the camera concerned
 * is the current one.
 */
#include "engine/script/state/snapshots.h"

#include "engine/scene/camera/view.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/script/state/script_state.h"

namespace loomcast {
namespace {

template <typename Record>
bool StoreAt(RecordPool<Record>& table, size_t index, const Record& record) {
  // Doubling keeps repeated appends from reallocating each time. With 4 records in a full table,
  // index 4 reserves 8 and resizes to 5; index 20 reserves 21.
  if (index >= table.Capacity() && !table.Reserve(std::max(index + 1, 2 * table.size()))) {
    return false;
  }
  if (index >= table.size() && !table.Resize(index + 1)) return false;
  table[index] = record;
  return true;
}

template <typename Record>
std::optional<Record> CopyOf(const Record* record) {
  return record ? std::optional(*record) : std::nullopt;
}

// Null when the handle's index lies beyond the live lights, so callers test the result before they
// use it.
LightRecord* LiveLight(const ObjectRecord& object) {
  return object.Light().Index() < LightCount() ? LightRecordAt(object.Light()) : nullptr;
}

void RefreshProjection(ObjectId changedCamera) {
  if (changedCamera == CurrentCameraObject()) LookThroughCamera(changedCamera);
}

void ClearScriptMarks(ObjectId object) {
  GetSceneObject(object).flags.Clear(
      {ObjectFlag::ModelEdited, ObjectFlag::ScriptStale, ObjectFlag::HasMotionPath});
}

}  // namespace

ObjectState ReadObjectState(ObjectId object) {
  const ObjectRecord& record = GetSceneObject(object);
  // For an unused slot the camera and light handles are not followed.
  if (!record.IsInUse()) return {record, std::nullopt, std::nullopt};
  return {record, ReadCamera(record.Camera()), CopyOf(LiveLight(record))};
}

void WriteObjectState(ObjectId object, const ObjectState& state) {
  WriteSceneObject(object, state.record);
  // The light is looked up by the handle in the stored record, which by now is the live one too.
  if (LightRecord* light = LiveLight(state.record); light && state.light) *light = *state.light;
  if (state.camera) {
    WriteCamera(state.record.Camera(), *state.camera);
    RefreshProjection(object);
  }
}

void ApplyPose(ObjectId object, const ObjectState& pose) {
  ObjectRecord& record = GetSceneObject(object);
  record.matrix = pose.record.matrix;
  record.colour = pose.record.colour;
  record.highlightStrength = pose.record.highlightStrength;
  record.highlightSize = pose.record.highlightSize;
  record.flags.Set(ObjectFlag::Visible, pose.record.IsVisible());

  // The handles come from the live record, not from the pose, so the pose's values reach the light
  // and camera that the object has now.
  if (LightRecord* light = LiveLight(record); light && pose.light) {
    light->coneAngle = pose.light->coneAngle;
  }
  if (pose.camera) {
    CameraRecord& camera = CameraRecordAt(record.Camera());
    camera.placement = pose.camera->placement;
    camera.orientation = pose.camera->orientation;
    camera.eye = pose.camera->eye;
    camera.targetDistance = pose.camera->targetDistance;
    camera.lens = pose.camera->lens;
    RefreshProjection(object);
  }
}

void LookThroughCamera(ObjectId camera) {
  // Read before the switch, because making a camera current can change the visibility of its
  // object.
  const bool wasVisible = GetSceneObject(camera).IsVisible();
  MakeCameraCurrent(camera);
  GetSceneObject(camera).flags.Set(ObjectFlag::Visible, wasVisible);
}

CameraRecord* SceneSnapshot::Camera(CameraId slot) {
  const bool isHeld = slot.Index() < cameras_.size() && cameras_[slot.Index()];
  return isHeld ? &*cameras_[slot.Index()] : nullptr;
}

std::optional<ObjectState> SceneSnapshot::State(ObjectId object) {
  const ObjectRecord* record = Object(object);
  if (!record) return std::nullopt;
  if (!record->IsInUse()) return ObjectState{*record, std::nullopt, std::nullopt};
  return ObjectState{*record, CopyOf(Camera(record->Camera())), CopyOf(Light(record->Light()))};
}

bool SceneSnapshot::Store(ObjectId object, const ObjectState& state) {
  if (object.Index() >= ObjectCount()) return false;
  if (state.light && !StoreAt(lights_, state.record.Light().Index(), *state.light)) return false;
  // A camera beyond the held slots is left out without failing the store: slot 2 is skipped, and
  // its object is still filed.
  if (const size_t slot = state.record.Camera().Index(); state.camera && slot < cameras_.size()) {
    cameras_[slot] = state.camera;
  }
  return StoreAt(objects_, object.Index(), state.record);
}

bool SceneSnapshot::CaptureScene() {
  // Freeing also resets the root, so the root is set afterwards.
  Free();
  root = TopLevelHead();
  // Reserving for all objects first means that the captures need not grow the object table.
  // Capturing stops at the first failure, which leaves the snapshot partly filled.
  return objects_.Reserve(ObjectCount()) &&
         std::ranges::all_of(ObjectSlots(), [this](ObjectId object) { return Capture(object); });
}

void SceneSnapshot::EraseLight(LightId light) {
  if (Light(light)) lights_.Erase(light.Index());
}

ScriptSnapshots& Snapshots() {
  static ScriptSnapshots snapshots;
  return snapshots;
}

void FreeSnapshotTables() {
  Snapshots().initial.Free();
  Snapshots().final.Free();
  Snapshots().path.Free();
}

bool TakeScriptSnapshots(ObjectId object) {
  // The marks go before the captures, so that both copies hold the cleared flags.
  ClearScriptMarks(object);
  return Snapshots().initial.Capture(object) && Snapshots().final.Capture(object);
}

bool TakeScriptSnapshots() {
  for (const ObjectId object : ObjectSlots()) ClearScriptMarks(object);
  return Snapshots().initial.CaptureScene() && Snapshots().final.CaptureScene();
}

void SetObjectAttributeInSnapshots(ObjectId object, ObjectAttribute code,
                                   const AttributeValue& value) {
  if (!Script().active) return;
  for (SceneSnapshot* snapshot : {&Snapshots().initial, &Snapshots().final}) {
    ObjectRecord* record = snapshot->Object(object);
    // A snapshot without the object is passed over, but a refused attribute ends the loop, so a
    // refusal by the initial record leaves the final one untouched.
    if (record && !SetObjectAttribute(*record, code, value)) return;
  }
}

}  // namespace loomcast
