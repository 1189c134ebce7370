// The sample transitions' scenes. `from` is the side on which the new slide comes in, as a step of
// -1, 0 or 1 to the right and upwards.
#pragma once

#include "tools/samples/stage.h"

namespace loomcast::samples {

void BuildPush(Stage& stage, Vec3 from);
void BuildCube(Stage& stage, Vec3 from);
void BuildFlip(Stage& stage, Vec3 from);
/// Opens towards `from` and the side opposite.
void BuildDoors(Stage& stage, Vec3 from);
void BuildPageTurn(Stage& stage, Vec3 from);
void BuildBlinds(Stage& stage, Vec3 from);
void BuildTiles(Stage& stage, Vec3 from);
/// With three image slots.
void BuildCarousel(Stage& stage, Vec3 from);

}  // namespace loomcast::samples
