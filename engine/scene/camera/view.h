// The current camera, and the matrices that follow from it.
//
// The view matrix is built from the camera's record whenever it is asked for, so it is never stale.
// The projection follows every setter here at once. The drawing matrix is a copy: it changes only
// when it is set.

#pragma once

#include "engine/core/matrix.h"
#include "engine/core/vector.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/ids.h"

namespace loomcast {

/// Sets up the reference view and a default camera for a new scene, and looks through that. False
/// when the camera's object cannot be made.
[[nodiscard]] bool ResetCamera();

ObjectId CurrentCameraObject();
CameraId CurrentCameraSlot();
/// A blank record when the current camera has no slot.
CameraRecord& CurrentCamera();

/// Looks through this camera, takes the projection from its record and shows its object.
void MakeCameraCurrent(ObjectId cameraObject);

// The current camera's record

Matrix4 GetCameraMatrix();  ///< Its placement.
void SetCameraMatrix(const Matrix4& placement);

Matrix4 GetCameraOrientation();
void SetCameraOrientation(const Matrix4& orientation);

double GetCameraLens();
void SetCameraLens(double lens);

/// Two points of the world as the camera's placement has turned it.
struct EyeAndTarget {
  Vec3 eye;
  Vec3 target;
};

EyeAndTarget GetCameraEyeAndTarget();

/// The target only gives the distance: the camera keeps its aim.
void SetCameraEyeAndTarget(const EyeAndTarget& points);

/// Stores the two vectors that the camera's object carries through files.
void SetCameraObjectVectors(Vec3 direction, Vec3 position);

// Between the world and the view. The way leads through the placed world, which is the world itself
// while the placement is the identity.

Matrix4 GetViewMatrix();

/// The view matrix that the current camera would have with another placement.
Matrix4 BuildCurrentViewMatrix(const Matrix4& placement);

Vec3 WorldToCameraDirection(Vec3 world);   ///< To the placed world.
Vec3 WorldToCameraPoint(Vec3 placed);      ///< From there to the view.
Vec3 CameraToWorldPoint(Vec3 view);        ///< Back to the placed world.
Vec3 CameraToWorldDirection(Vec3 placed);  ///< From there back to the world.

/// Both steps back.
Vec3 ViewToWorld(Vec3 view);

// The drawing matrix takes whatever is being drawn or edited to view space.

const Matrix4& CurrentDrawingMatrix();
const Matrix4& InverseDrawingMatrix();

/// A singular matrix sets the identity.
void SetDrawingMatrix(const Matrix4& toView);

/// Draws in world space.
void UpdateCameraMatrices();

/// Draws in the current object's space.
void UpdateCurrentObjectViewMatrix();

/// Takes a point from the space that is being drawn in to the world.
Vec3 MapThroughInverseView(Vec3 point);

}  // namespace loomcast
