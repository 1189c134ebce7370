#include "engine/script/normalise/written_commands.h"

#include <algorithm>

#include "engine/core/geometry.h"
#include "engine/core/numeric.h"
#include "engine/scene/camera/view.h"
#include "engine/script/playback/transforms.h"

namespace loomcast {
namespace {

using Code = MotionCommandCode;

constexpr double kMinConeAngle = ToRadians(0.5);
constexpr double kMaxConeAngle = ToRadians(87.5);

/// `delta`, cut short where it would carry `present` out of the range by more than rounding does.
float LimitDelta(float delta, double present, double low, double high) {
  const double limited = std::clamp<double>(delta, low - present, high - present);
  return std::abs(limited - delta) > 1e-5 ? static_cast<float>(limited) : delta;
}

/// A change that ran into a limit could not be undone.
float ValueWithinRange(const MotionCommand& command, ObjectId object) {
  const MotionChannel channel = command.Traits().channel;
  if (channel != MotionChannel::Surface && channel != MotionChannel::Light) return command.value;

  const ObjectState state = ReadObjectState(object);
  const auto limit = [&](double present, double low, double high) {
    return LimitDelta(command.value, present, low, high);
  };
  switch (command.code) {
    case Code::Shine:
      return limit(state.record.highlightStrength, 0, kMaxShine);
    case Code::Roughness:
      return limit(state.record.highlightSize, kMinRoughness, kMaxRoughness);
    case Code::ConeAngle:
      return limit(state.light.value_or(LightRecord()).coneAngle, kMinConeAngle, kMaxConeAngle);
    default: {
      const int shift = 8 * ComponentIndex(command.code, Code::Red);
      return limit(ExtractBits(state.record.colour.ToWord(), shift, 8), 0, 255);
    }
  }
}

/// Old scripts give Pan and Tilt no axis and mean the one through the eye.
Axis AxisAsMeant(const MotionCommand& command) {
  if (command.axis != Axis() || (command.code != Code::OldPan && command.code != Code::Tilt)) {
    return command.axis;
  }
  const Vec3 eye = CurrentCamera().eye;
  return {eye, eye + (command.code == Code::Tilt ? Vec3{1, 0, 0} : Vec3{0, 1, 0})};
}

/// The axis of an old turn of the placement as Revolve takes it: in the world.
Axis AxisInWorld(const MotionCommand& command) {
  Axis placed = command.axis;
  if (command.code == Code::RevolveAxis) placed = {MirrorZ(placed.from), MirrorZ(placed.to)};
  const Vec3d direction = placed.IsDegenerate() ? Vec3d{0, 1, 0} : placed.Direction();
  if (command.code == Code::RevolveAboutEye) placed.from += CurrentCamera().eye;

  // The second point lies far enough along for floats to keep the direction.
  placed.to = placed.from + (direction * std::max(Length(placed.from), 1.0)).As<float>();
  return {CameraToWorldDirection(placed.from), CameraToWorldDirection(placed.to)};
}

/// To be asked before the command is applied.
MotionCommand PresentDayForm(MotionCommand command) {
  if (command.Traits().channel == MotionChannel::CameraPlacement && command.code != Code::Revolve) {
    command.axis = AxisInWorld(command);
    command.code = Code::Revolve;
  } else if (command.code >= Code::OldTrackX && command.code <= Code::OldDolly) {
    command.code = ComponentCode(Code::TrackX, ComponentIndex(command.code, Code::OldTrackX));
    command.value = 0;
  }
  return command;
}

}  // namespace

WrittenInterval PlayAsWritten(const Rehearsal& rehearsal, const ObjectState& start,
                              const MotionCommands& commands) {
  const ObjectId object = rehearsal.Object();
  rehearsal.Enter(start);
  MotionCommands kept;
  for (MotionCommand command : commands) {
    if (!CanTakeCommand(object, command.code)) continue;
    command.value = ValueWithinRange(command, object);
    command.axis = AxisAsMeant(command);
    kept.push_back(PresentDayForm(command));
    ApplyChannelCommand(object, command, command.value);
  }
  return {start, ReadObjectState(object), std::move(kept)};
}

}  // namespace loomcast
