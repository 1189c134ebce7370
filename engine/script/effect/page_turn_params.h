// The parameters of the page-turn effect, as a script stores them in a command.
#pragma once

#include <cstdint>

namespace loomcast {

/// Any other stored value counts as `Turn`.
enum class PageEffect : std::int32_t { Turn = 0, RollUp = 1 };

struct PageTurnParams {
  float beginRadius = 0;  ///< Of the curl, in scene units.
  float endRadius = 0;
  float beginAngle = 0;  ///< Radians; the curl's direction is beginAngle + t * endAngle.
  float endAngle = 0;
  std::int32_t side = 0;  ///< +1 or -1: the side of the page that faces the viewer.
  PageEffect effect = PageEffect::Turn;

  friend bool operator==(const PageTurnParams&, const PageTurnParams&) = default;
};

}  // namespace loomcast
