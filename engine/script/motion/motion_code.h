// The motion commands of a scene script and the one table of their traits, which the reader, the
// recorder, normalisation, easing and playback all consult.
#pragma once

#include <cstdint>
#include <string_view>

namespace loomcast {

/// What a motion record holds: an interval, or a command that runs across one.
enum class MotionCommandCode : int32_t {
  OpenInterval = -2,  ///< The last interval of a script; it adds nothing to the script's length.
  ClosedInterval = -1,
  None = 0,
  Move = 1,
  MoveInDepth = 2,
  Rotate = 3,
  Scale = 4,
  Stretch = 5,
  StretchInDepth = 6,
  OldPan = 7,  ///< Pan up to script version 4: turns the camera's placement, not its aim.
  Tilt = 8,
  Track = 9,
  TrackInDepth = 10,
  Zoom = 11,
  TrackX = 12,
  TrackY = 13,
  Dolly = 14,
  Colour = 15,
  Revolve = 17,
  Show = 18,
  Hide = 19,
  Morph = 20,
  Highlight = 33,
  RevolveAxis = 34,
  MoveX = 35,
  MoveY = 36,
  MoveZ = 37,
  StretchX = 38,  ///< Along the object's own axes.
  StretchY = 39,
  StretchZ = 40,
  Perspective = 41,
  Red = 42,
  Green = 43,
  Blue = 44,
  Transparency = 45,
  Shine = 46,
  Roughness = 47,
  ViewScaleX = 48,  ///< Along the axes of the view.
  ViewScaleY = 49,
  ViewScaleZ = 50,
  TargetMorph = 51,
  OldTrackX = 52,  ///< Tracks of script version 4, in the frame of the camera's placement.
  OldTrackY = 53,
  OldDolly = 54,
  RevolveAboutPoints = 55,  ///< Revolve before script version 4.
  RevolveAboutEye = 56,     ///< Revolve of script version 4.
  Pan = 57,
  ConeAngle = 58,
  LocalRotate = 59,
  AxisStretch = 60,
  Active = 100,
  Effect = 1000,  ///< As a record: the effect of a later interval is already under way.
  PageTurn = 1001,
};

/// How the value of a command combines with another, is undone and is eased.
enum class ValueClass : uint8_t {
  None,
  Delta,     ///< 0 changes nothing; undone by -v.
  Angle,     ///< A delta in degrees about an axis.
  Factor,    ///< 1 changes nothing; undone by 1 / v; splines run through its logarithm.
  Fraction,  ///< Morphs and effects run from 0 to 1 and cannot be undone.
};

enum class PayloadKind : uint8_t { None, Value, AxisValue, Path, PageTurn };

/// What a command changes.
enum class MotionChannel : uint8_t {
  None,  ///< A script keyword that stands for other commands and is never stored.
  Matrix,
  Surface,  ///< Colour and highlight.
  Visibility,
  Mesh,
  Light,
  CameraPlacement,
  CameraAim,
  CameraTrack,
  CameraLens,
};

struct CommandTraits {
  MotionChannel channel = MotionChannel::None;
  ValueClass valueClass = ValueClass::None;
  PayloadKind payload = PayloadKind::None;
  /// Recorded without an easing, the command gets the default spline, not the default acceleration.
  bool defaultsToSpline = false;

  [[nodiscard]] constexpr bool MovesCamera() const {
    return channel >= MotionChannel::CameraPlacement;
  }
  /// Applied by value, forward or backward, rather than replayed from the start of the script.
  [[nodiscard]] constexpr bool IsContinuous() const {
    return valueClass != ValueClass::None && valueClass != ValueClass::Fraction;
  }
};

/// All-`None` traits for intervals, keywords and numbers that name no command.
[[nodiscard]] const CommandTraits& TraitsOf(MotionCommandCode code);

/// The command that a script names so, case ignored; `None` for an unknown name.
[[nodiscard]] MotionCommandCode FindMotionCommand(std::string_view name);

[[nodiscard]] constexpr bool IsInterval(MotionCommandCode code) {
  return code == MotionCommandCode::OpenInterval || code == MotionCommandCode::ClosedInterval;
}

[[nodiscard]] constexpr bool IsEffect(MotionCommandCode code) {
  return code >= MotionCommandCode::Effect;
}

/// The code of component `index` of a run of channels such as MoveX, MoveY, MoveZ.
[[nodiscard]] constexpr MotionCommandCode ComponentCode(MotionCommandCode first, int index) {
  return static_cast<MotionCommandCode>(static_cast<int>(first) + index);
}

/// The inverse of `ComponentCode`.
[[nodiscard]] constexpr int ComponentIndex(MotionCommandCode code, MotionCommandCode first) {
  return static_cast<int>(code) - static_cast<int>(first);
}

}  // namespace loomcast
