/*
 * Turns a motion command and a value into a change of an object or the current camera.
 * `ApplyChannelCommand` first asks whether the object can take the command, then picks a helper by
 * the command's channel, and the helper picks the operation by its code. Undoing takes the same
 * path with the value negated or inverted. The helpers for matrices and cameras are given no
 * object, so a `PosingScope` must have selected it beforehand.
 */
#include "engine/script/playback/executor.h"

#include "engine/scene/camera/camera_motion.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/object_table.h"
#include "engine/script/playback/transforms.h"
#include "engine/script/state/snapshots.h"

namespace loomcast {
namespace {

using Code = MotionCommandCode;

ObjectId CameraFor(ObjectId object) {
  return GetSceneObject(object).IsCamera() ? object : Cameras().mainCamera;
}

void SwitchCamera(ObjectId camera) {
  if (camera != CurrentCameraObject()) LookThroughCamera(camera);
}

/// `rest`, with `value` in the component that `code` names among the three from `first` on.
Vec3 OneComponent(Code code, Code first, double value, Vec3 rest = {}) {
  // `MoveY` with 5 gives {0, 5, 0}; `StretchY` with 2 and a `rest` of ones gives {1, 2, 1}.
  rest[ComponentIndex(code, first)] = static_cast<float>(value);
  return rest;
}

void ApplyMatrixCommand(Code code, double value, const Axis& axis) {
  // The untouched components of a scale must be 1, as a 0 would flatten the object along those
  // axes.
  constexpr Vec3 kUnscaled{1, 1, 1};
  switch (code) {
    case Code::Rotate:
      return RotateObjectAboutLocalAxis(value, axis);
    case Code::MoveX:
    case Code::MoveY:
    case Code::MoveZ:
      return TranslateCurrentObject(OneComponent(code, Code::MoveX, value));
    case Code::StretchX:
    case Code::StretchY:
    case Code::StretchZ:
      return StretchCurrentObject(OneComponent(code, Code::StretchX, value, kUnscaled));
    case Code::ViewScaleX:
    case Code::ViewScaleY:
    case Code::ViewScaleZ:
      return ScaleCurrentObjectInView(OneComponent(code, Code::ViewScaleX, value, kUnscaled));
    case Code::AxisStretch:
      return StretchCurrentObjectAlongAxis(axis, value);
    default:
      return;
  }
}

void ApplySurfaceCommand(ObjectId object, Code code, double value) {
  if (code == Code::Shine) return AdjustObjectHighlight(object, value, 0);
  if (code == Code::Roughness) return AdjustObjectHighlight(object, 0, value);
  // Slots that the code does not select stay 0, so one command changes one channel.
  std::array<double, 4> deltas{};
  deltas[ComponentIndex(code, Code::Red)] = value;
  AdjustObjectColour(object, deltas);
}

void MoveCamera(Code code, double value, const Axis& axis) {
  switch (code) {
    case Code::Zoom:
      return ZoomCameraBy(value);
    case Code::Perspective:
      return DollyCamera(value);
    case Code::TrackX:
    case Code::TrackY:
    case Code::Dolly:
      return PanCamera(OneComponent(code, Code::TrackX, value));
    case Code::OldTrackX:
    case Code::OldTrackY:
    case Code::OldDolly:
      return MoveCameraInViewSpace(OneComponent(code, Code::OldTrackX, value));
    case Code::Revolve:
      return RotateViewAboutMappedAxis(value, axis.from, axis.to);
    case Code::RevolveAxis:
      return RotateViewAboutLine(value, axis.from, axis.to);
    case Code::RevolveAboutEye:
      return RotateViewAboutEyeRelativeAxis(value, axis.from, axis.to);
    case Code::RevolveAboutPoints:
    case Code::OldPan:
    case Code::Tilt:
      return RotateViewAboutPoints(value, axis.from, axis.to);
    case Code::Pan:
      return RotateCameraAimAboutLine(value, axis.from, axis.to);
    default:
      return;
  }
}

void ApplyCameraCommand(Code code, double value, const Axis& axis) {
  // A copy is kept because the move edits the current camera in place. If the result exceeds the
  // scene limits, the whole move is dropped rather than clamped.
  const CameraRecord before = CurrentCamera();
  MoveCamera(code, value, axis);
  if (!IsWithinSceneLimits(CurrentCamera())) {
    CurrentCamera() = before;
    // `SwitchCamera` would do nothing here, since this camera is already the current one, so the
    // view is set from the restored record directly.
    LookThroughCamera(CurrentCameraObject());
  }
}

}  // namespace

// The previous camera is noted in the initialiser, before the switch. If neither the object nor
// the main camera entry is a camera, the current one is kept.
PosingScope::PosingScope(ObjectId object) : previousCamera_(CurrentCameraObject()) {
  const ObjectId camera = CameraFor(object);
  if (GetSceneObject(camera).IsCamera()) SwitchCamera(camera);
  SetCurrentObject(object);
}

PosingScope::~PosingScope() { SwitchCamera(previousCamera_); }

bool CanTakeCommand(ObjectId object, Code code) {
  const CommandTraits& traits = TraitsOf(code);
  const ObjectRecord& record = GetSceneObject(object);
  if (traits.MovesCamera()) {
    const ObjectId camera =
        traits.channel == MotionChannel::CameraLens ? CameraFor(object) : object;
    return Snapshots().initial.Camera(GetSceneObject(camera).Camera()) != nullptr;
  }
  if (traits.channel == MotionChannel::Light) {
    return Snapshots().initial.Light(record.Light()) != nullptr;
  }
  return traits.channel != MotionChannel::None;
}

// `value` is the full value, an eased part of it or its inverse, according to whether the command
// is completed, in progress or being undone. Mesh commands do nothing here and are left to
// `MeshPlayer`.
void ApplyChannelCommand(ObjectId object, const MotionCommand& command, double value) {
  if (!CanTakeCommand(object, command.code)) return;
  switch (command.Traits().channel) {
    case MotionChannel::Matrix:
      return ApplyMatrixCommand(command.code, value, command.axis);
    case MotionChannel::Surface:
      return ApplySurfaceCommand(object, command.code, value);
    case MotionChannel::Visibility:
      return command.code == Code::Show ? ShowObject(object) : HideObject(object);
    case MotionChannel::Light:
      return AdjustSpotlightAngle(object, value);
    case MotionChannel::CameraPlacement:
    case MotionChannel::CameraAim:
    case MotionChannel::CameraTrack:
    case MotionChannel::CameraLens:
      return ApplyCameraCommand(command.code, value, command.axis);
    case MotionChannel::Mesh:
    case MotionChannel::None:
      return;
  }
}

void UndoChannelCommand(ObjectId object, const MotionCommand& command) {
  const CommandTraits& traits = command.Traits();
  if (!traits.IsContinuous()) return;
  // Amounts are undone by negation and factors by the reciprocal: an amount of 5 by -5, a factor
  // of 4 by 0.25. The axis is reused unchanged.
  if (traits.valueClass != ValueClass::Factor) {
    ApplyChannelCommand(object, command, -command.value);
  } else if (std::isnormal(command.value)) {
    // A zero factor would give an infinite scale and an infinite one a scale of zero, so these are
    // passed over, as are NaN and subnormal values.
    ApplyChannelCommand(object, command, 1.0 / command.value);
  }
}

}  // namespace loomcast
