// Finding the turn in a rigid motion. Any such motion is a turn about a line and a slide along it.
#pragma once

#include <optional>

#include "engine/core/matrix.h"
#include "engine/script/motion/axis.h"

namespace loomcast {

struct Turn {
  float degrees = 0;
  Axis axis;
};

/// At most a half turn. Nothing for a motion that only moves.
[[nodiscard]] std::optional<Turn> FindTurnOfMotion(const Matrix4& motion);

/// The same turn, about an axis whose first sizeable component is positive. Turns in neighbouring
/// intervals then have angles that can be compared.
[[nodiscard]] Turn CanonicalAxis(const Turn& turn);

}  // namespace loomcast
