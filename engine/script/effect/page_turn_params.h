// The parameters of the page-turn effect, as a script stores them in a command.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace loomcast {

/// Any other stored value counts as `Turn`.
enum class PageEffect : int32_t { Turn = 0, RollUp = 1 };

struct PageTurnParams {
  float beginRadius = 0;  ///< Of the curl, in scene units.
  float endRadius = 0;
  float beginAngle = 0;  ///< Radians; the curl's direction is beginAngle + t * endAngle.
  float endAngle = 0;
  /// The page curls towards the side from which its corners run clockwise (+1) or anticlockwise
  /// (-1), and that side becomes its front.
  int32_t side = 0;
  PageEffect effect = PageEffect::Turn;

  friend bool operator==(const PageTurnParams&, const PageTurnParams&) = default;
};

/// Takes the first number of each line, with the angles in degrees. Stored scripts rely on the
/// order of the lines deciding, and not their keywords. A missing number is 0.
[[nodiscard]] PageTurnParams ParsePageTurnParams(std::span<const std::string> lines);
[[nodiscard]] std::array<std::string, 6> FormatPageTurnParams(const PageTurnParams& params);

}  // namespace loomcast
