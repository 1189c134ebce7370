#include "engine/scene/camera/view_switching.h"

#include <algorithm>
#include <cmath>

#include "engine/core/numeric.h"
#include "engine/scene/camera/camera_motion.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/hooks.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/draw_colour.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {
namespace {

constexpr Vec3 kAxisX{1, 0, 0};
constexpr Vec3 kAxisY{0, 1, 0};
constexpr Vec3 kAxisZ{0, 0, 1};

bool IsKnown(OrthoView view) { return view >= OrthoView::Front && view <= OrthoView::Side; }

double DegreesFromFront(OrthoView view) {
  return view == OrthoView::Top ? -90 : view == OrthoView::Side ? 90 : 0;
}

/// Revolves the world about the line through the target that runs along a view-space axis.
void TurnAboutTarget(CameraRecord& camera, Vec3 axis, double degrees) {
  if (degrees == 0) return;
  // Turning about the origin keeps the axis exact, however far away the target is.
  const Matrix4 fromView = camera.orientation.GetInverse();
  const Vec3 target = MirrorZ(camera.eye) + fromView.TransformPoint({0, 0, camera.targetDistance});
  camera.placement.Translate(-target);
  camera.placement.PreMultiply(
      Matrix4::RotationAboutLine(degrees, {}, fromView.TransformDirection(axis)));
  camera.placement.Translate(target);
}

/// The light camera, made anew if there is none or its object was deleted. None when it cannot be.
ObjectId ObtainLightCamera() {
  CameraTable& cameras = Cameras();
  const ObjectRecord& object = GetSceneObject(cameras.lightCamera);
  if (!object.IsInUse(ObjectType::SpecialCamera)) {
    if (cameras.lightCamera) RebindCameraSlots();
    cameras.lightCamera = AllocateCameraSlot(CameraName::LightCam);
  }
  return cameras.lightCamera;
}

/// The orientation that looks along a world direction, with `up` pointing up the screen.
Matrix4 OrientationAlong(Vec3 direction, Vec3 up) {
  // A light without a direction looks along z.
  const Vec3 ahead = MirrorZ(Length(direction) < 1e-5 ? kAxisZ : direction);
  Matrix4 orientation = Matrix4::RotationY(-ToDegrees(std::atan2(ahead.x, ahead.z)));
  orientation.RotateX(ToDegrees(std::atan2(ahead.y, Hypot(ahead.x, ahead.z))));
  const Vec3 tilted = orientation.TransformDirection(MirrorZ(up));
  orientation.RotateZ(ToDegrees(std::atan2(tilted.x, tilted.y)));
  return orientation;
}

/// A lens that shows the cone with a margin, which narrows as the cone widens.
double LensForCone(double coneAngle) {
  const double halfView = coneAngle * (1.3831579 - 0.12062269371 * 2 * coneAngle);
  if (!(coneAngle > 0)) return kMaxLens;
  const double lens = 0.5 / (3 * std::tan(halfView));
  return std::clamp(GetViewState().oneThirdZoom ? lens / 3 : lens, kMinLens, kMaxLens);
}

/// From a space in which the light sits at the origin and shines along y, to that of its object.
Matrix4 PlaceAtLight(const LightRecord& light) {
  const Vec3 aim = light.localTarget - light.localPosition;
  Matrix4 placement = Matrix4::RotationX(ToDegrees(std::atan2(aim.z, Hypot(aim.x, aim.y))));
  placement.RotateZ(-ToDegrees(std::atan2(aim.x, aim.y)));
  placement.Translate(light.localPosition);
  return placement;
}

}  // namespace

bool SwitchOrthoView(OrthoView from, OrthoView to) {
  if (from == to) return true;
  if (!IsKnown(from)) return false;
  const auto axisOf = [](OrthoView view) { return view == OrthoView::Top ? kAxisX : kAxisY; };
  TurnAboutTarget(CurrentCamera(), axisOf(from), -DegreesFromFront(from));
  TurnAboutTarget(CurrentCamera(), axisOf(to), DegreesFromFront(to));
  return IsKnown(to);
}

bool SwitchOrthoViewOfCamera(CameraRecord& camera, OrthoView from, OrthoView to) {
  if (from == to) return true;
  if (from != OrthoView::Front && from != OrthoView::Top && !IsKnown(to)) return false;
  TurnAboutTarget(camera, kAxisY, DegreesFromFront(to) - DegreesFromFront(from));
  return true;
}

bool ViewThroughSpotlight(ObjectId lightObject) {
  if (!IsObjectInUse(lightObject)) return false;
  const std::optional<LightRecord> light = ReadLight(GetSceneObject(lightObject).Light());
  const ObjectId camera = light ? ObtainLightCamera() : ObjectId();
  if (!camera) return false;
  InitCameraObject(camera);
  MakeCameraCurrent(camera);

  // The object's y is up, unless the light shines along it.
  const Vec3 aim = light->localTarget - light->localPosition;
  const Vec3 up = std::max(std::abs(aim.x), std::abs(aim.z)) >= 1e-4 ? kAxisY : kAxisX;
  const Matrix4 toWorld = GetWorldMatrix(lightObject);
  CurrentCamera().eye = toWorld.TransformPoint(light->localPosition);
  SetCameraOrientation(
      OrientationAlong(toWorld.TransformDirection(aim), toWorld.TransformDirection(up)));
  SetCameraLens(LensForCone(light->coneAngle));

  GetViewState().viewedLight = lightObject;
  GetViewState().lookThrough = LookThroughMode::SpotLight;
  SetCurrentObject(lightObject);
  return true;
}

void ViewThroughSpotlightIfNeeded() {
  const ViewState& view = GetViewState();
  if (view.lookThrough == LookThroughMode::SpotLight && view.orthoView == OrthoView::Front) {
    ViewThroughSpotlight(view.viewedLight);
  }
}

void DrawSpotlightCone() {
  constexpr int kSegments = 20;
  const ObjectId lightObject = GetViewState().viewedLight;
  if (GetViewState().lookThrough != LookThroughMode::SpotLight) return;
  if (!IsObjectInUse(lightObject)) return;
  const std::optional<LightRecord> light = ReadLight(GetSceneObject(lightObject).Light());
  if (!light || light->kind != LightKind::Spot) return;

  SetCurrentObject(lightObject);
  SetDrawColourFromObject(lightObject);
  const Matrix4 placement = PlaceAtLight(*light);
  const double radius =
      std::tan(std::min<double>(light->coneAngle, ToRadians(89))) * kDefaultTargetDistance;
  const auto rimPixel = [&](int index) {
    const double angle = 2 * kPi * index / kSegments;
    return ProjectWorldPointToScreen(placement.TransformPoint(
        MakeVec3(std::sin(angle) * radius, kDefaultTargetDistance, std::cos(angle) * radius)));
  };

  Views().TargetMoveTo(rimPixel(0).x, rimPixel(0).y);
  for (int i = 1; i <= kSegments; ++i) {
    const ScreenPixel pixel = rimPixel(i % kSegments);
    Views().TargetLineTo(pixel.x, pixel.y);
  }
}

}  // namespace loomcast
