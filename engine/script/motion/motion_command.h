// One command of a script, whole, as a value.
#pragma once

#include <cmath>
#include <vector>

#include "engine/core/file_path.h"
#include "engine/script/effect/page_turn_params.h"
#include "engine/script/motion/axis.h"
#include "engine/script/motion/motion_store.h"

namespace loomcast {

/// Only the fields that the code's `PayloadKind` names are stored.
struct MotionCommand {
  MotionCommandCode code = MotionCommandCode::None;
  float value = 0;  ///< A delta, a factor, an angle in degrees or the index of a morph record.
  Axis axis{};
  EasingRecord easing{};
  Flags<MotionFlag> flags{};
  FilePath target{};  ///< Without a name: the target morph of a later interval is under way.
  PageTurnParams pageTurn{};

  [[nodiscard]] const CommandTraits& Traits() const { return TraitsOf(code); }

  [[nodiscard]] bool IsFinite() const {
    return std::isfinite(value) && loomcast::IsFinite(axis.from) && loomcast::IsFinite(axis.to);
  }

  /// Whether it only says that the target morph or effect of a later interval has begun.
  [[nodiscard]] bool IsContinuation() const {
    return code == MotionCommandCode::Effect ||
           (code == MotionCommandCode::TargetMorph && target.name.IsEmpty());
  }

  friend bool operator==(const MotionCommand&, const MotionCommand&) = default;
};

using MotionCommands = std::vector<MotionCommand>;

}  // namespace loomcast
