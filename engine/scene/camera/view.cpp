/*
 * Reads and writes the current camera's record and derives the matrices between world and view
 * from it. Cameras().currentCamera names an object whose typeIndex gives the record's slot, so the
 * accessors follow whichever camera is current at the time of the call. Changing the lens or the
 * distance also reruns the projection, while the drawing matrix and its inverse stay in the
 * ViewState as a pair until set again.
 */
#include "engine/scene/camera/view.h"

#include <cmath>

#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/hooks.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {
namespace {

/// The identity for a singular matrix.
Matrix4 Inverse(Matrix4 matrix) { return InvertOrResetToIdentity(matrix).value_or(Matrix4()); }

}  // namespace

ViewState& GetViewState() {
  static ViewState state;
  return state;
}

bool ResetCamera() {
  ViewState& view = GetViewState();
  // Assigned directly, since SetViewportRect would also derive a projection before
  // CreateDefaultCamera has run.
  view.viewport = kReferenceViewport;
  Authoring().SetViewportSize(kReferenceViewport.Width(), kReferenceViewport.Height());
  // The light that was looked through belonged to the last scene.
  view.lookThrough = LookThroughMode::MainCamera;
  return CreateDefaultCamera();
}

ObjectId CurrentCameraObject() { return Cameras().currentCamera; }

CameraId CurrentCameraSlot() { return CameraId(GetSceneObject(CurrentCameraObject()).typeIndex); }

CameraRecord& CurrentCamera() { return CameraRecordAt(CurrentCameraSlot()); }

void MakeCameraCurrent(ObjectId cameraObject) {
  // Has to come first, because CurrentCamera and the lens read by UpdateProjection depend on it.
  Cameras().currentCamera = cameraObject;
  // Measuring the distance anew would let it creep with every switch of cameras.
  CameraRecord& camera = CurrentCamera();
  camera.targetDistance = std::abs(camera.targetDistance);
  GetViewState().targetDistance = camera.targetDistance;
  UpdateProjection();
  ShowObject(cameraObject);
}

Matrix4 GetCameraMatrix() { return CurrentCamera().placement; }

void SetCameraMatrix(const Matrix4& placement) { CurrentCamera().placement = placement; }

Matrix4 GetCameraOrientation() { return CurrentCamera().orientation; }

void SetCameraOrientation(const Matrix4& orientation) { CurrentCamera().orientation = orientation; }

double GetCameraLens() { return CurrentCamera().lens; }

void SetCameraLens(double lens) {
  CurrentCamera().lens = static_cast<float>(lens);
  UpdateProjection();
}

EyeAndTarget GetCameraEyeAndTarget() {
  const CameraRecord camera = CurrentCamera();
  return {camera.eye, CameraToWorldPoint({0, 0, camera.targetDistance})};
}

void SetCameraEyeAndTarget(const EyeAndTarget& points) {
  CurrentCamera().eye = points.eye;
  const double distance = Length(points.target - points.eye);
  CurrentCamera().targetDistance = static_cast<float>(distance);
  // The projection works with the view's own copy of the distance; the record's copy brings it
  // back when the camera is made current again.
  GetViewState().targetDistance = distance;
  UpdateProjection();
}

void SetCameraObjectVectors(Vec3 direction, Vec3 position) {
  ObjectRecord& object = GetSceneObject(CurrentCameraObject());
  object.storedDirection = direction;
  object.storedPosition = position;
}

Matrix4 GetViewMatrix() { return BuildWorldToViewMatrix(CurrentCamera()); }

Matrix4 BuildCurrentViewMatrix(const Matrix4& placement) {
  // A copy, so the camera itself keeps its placement.
  CameraRecord camera = CurrentCamera();
  camera.placement = placement;
  return BuildWorldToViewMatrix(camera);
}

Vec3 WorldToCameraDirection(Vec3 world) {
  return MirrorZ(GetCameraMatrix().TransformPoint(MirrorZ(world)));
}

Vec3 WorldToCameraPoint(Vec3 placed) {
  const CameraRecord& camera = CurrentCamera();
  // Moves to the eye, mirrors z, then turns. CameraToWorldPoint undoes these steps in reverse
  // order, so the two must change together.
  return camera.orientation.TransformPoint(MirrorZ(placed - camera.eye));
}

Vec3 CameraToWorldPoint(Vec3 view) {
  const CameraRecord& camera = CurrentCamera();
  return camera.eye + MirrorZ(Inverse(camera.orientation).TransformPoint(view));
}

Vec3 CameraToWorldDirection(Vec3 placed) {
  // Inverts WorldToCameraDirection. Both use TransformPoint, so the placement's translation counts
  // and positions can be passed.
  return MirrorZ(Inverse(GetCameraMatrix()).TransformPoint(MirrorZ(placed)));
}

Vec3 ViewToWorld(Vec3 view) { return CameraToWorldDirection(CameraToWorldPoint(view)); }

const Matrix4& CurrentDrawingMatrix() { return GetViewState().drawingMatrix; }

const Matrix4& InverseDrawingMatrix() { return GetViewState().inverseDrawingMatrix; }

void SetDrawingMatrix(const Matrix4& toView) {
  ViewState& view = GetViewState();
  view.drawingMatrix = toView;
  // A singular matrix is reset in place, so the stored pair becomes two identities.
  view.inverseDrawingMatrix = InvertOrResetToIdentity(view.drawingMatrix).value_or(Matrix4());
}

void UpdateCameraMatrices() { SetDrawingMatrix(GetViewMatrix()); }

void UpdateCurrentObjectViewMatrix() {
  // The right-hand matrix acts first: object to world, then world to view.
  SetDrawingMatrix(MultiplyFlushingTinyTerms(GetViewMatrix(), GetWorldMatrix(CurrentObject())));
}

Vec3 MapThroughInverseView(Vec3 point) {
  // Gives world points only while the drawing matrix was set with the camera as it is now; after a
  // camera change that copy is out of date.
  return MultiplyFlushingTinyTerms(Inverse(GetViewMatrix()), CurrentDrawingMatrix())
      .TransformPoint(point);
}

}  // namespace loomcast
