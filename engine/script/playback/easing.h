// How far a command has got at some progress through its interval.
//
// A spline command takes Kochanek-Bartels tangents from the same channel in the intervals on either
// side, so that motion flows through their boundaries. Any other starts and ends at rest.
#pragma once

#include <optional>

#include "engine/script/motion/motion_store.h"
#include "engine/script/playback/channel_curve.h"

namespace loomcast {

/// Nothing for a handle that names no command.
[[nodiscard]] std::optional<ChannelCurve> PrepareCommandEasing(MotionHandle command);

/// The command's value at progress `t`; for a morph or an effect, the fraction reached. A command
/// without an easing has the default acceleration.
[[nodiscard]] float EvaluateCommandValue(MotionHandle command, double t);

}  // namespace loomcast
