// The easing that a motion command is stored with.
#pragma once

#include <cstdint>

namespace loomcast {

enum class EasingMode : int32_t { None = 0, Spline = 1, Accelerate = 2 };

/// The two modes share their values, and scripts can see it: a TENS line after the default
/// acceleration leaves the ease-out percentage of 50 standing as the continuity.
struct EasingRecord {
  EasingMode mode = EasingMode::None;
  float tensionOrEaseIn = 0;  ///< Ease-in and ease-out are percentages of the interval.
  float continuityOrEaseOut = 0;
  float bias = 0;

  friend bool operator==(const EasingRecord&, const EasingRecord&) = default;
};

inline constexpr EasingRecord kDefaultSpline{EasingMode::Spline, -0.4f, 0, 0};
inline constexpr EasingRecord kDefaultAcceleration{EasingMode::Accelerate, 50, 50, 0};

}  // namespace loomcast
