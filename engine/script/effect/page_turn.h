// Turning a page: its mesh is cut into strips, which are bent over a cylinder or into a roll.
#pragma once

#include "engine/scene/ids.h"
#include "engine/script/effect/page_turn_params.h"

namespace loomcast {

/// What a turned page may grow to.
inline constexpr int kMaxPageVertices = 2512;
inline constexpr int kMaxPagePolygonCorners = 256;

/// Bends the page's mesh, as it is now, into its shape at time `t` from 0 to 1. Half a turn of the
/// curl gets `segments` strips. The curl starts from the direction `-angle` away from the page's
/// first corner, and its radius is measured in the world.
///
/// The page becomes the current object, is shaded smoothly and forgets its pivot. False, with the
/// page unchanged, unless its mesh is one polygon with its holes, the result stays within the
/// limits and the model builder is free. A stop or a lack of memory leaves it unchanged too, but is
/// true: fewer segments would not help.
[[nodiscard]] bool ApplyPageTurn(ObjectId page, const PageTurnParams& params, double t,
                                 int segments);

}  // namespace loomcast
