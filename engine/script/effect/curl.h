// The side view of a curled page.
//
// The page lies flat at z = 0, and is folded a little at each of a series of creases, the lines
// x = constant. It curls from its high-x edge on, towards negative z. No length changes.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "engine/core/vector.h"
#include "engine/script/effect/page_turn_params.h"

namespace loomcast {

struct Crease {
  double x = 0;
  /// By which everything at higher x is turned about the line, in radians. A crease without an
  /// angle keeps smooth shading from spreading over the flat parts of the page.
  double angle = 0;
};

/// The creases, by falling x, at time `t` of a page that reaches from `minX` to `maxX`. Half a turn
/// of the curl has `segments` of them, and a negative radius counts as 0. Nothing when that makes
/// more than `maxCreases`.
[[nodiscard]] std::optional<std::vector<Crease>> PlaceCreases(const PageTurnParams& params,
                                                              double t, int segments, double minX,
                                                              double maxX, int maxCreases);

/// Where the points of the flat page go.
class Curl {
 public:
  explicit Curl(std::span<const Crease> creases);

  Vec3d Bend(Vec2d flat) const;

 private:
  /// The flat stretch that follows a crease. Its vectors hold x and z.
  struct Facet {
    double flatX;
    Vec2d start;
    Vec2d direction;
  };

  std::vector<Facet> facets_;  ///< By rising `flatX`.
};

}  // namespace loomcast
