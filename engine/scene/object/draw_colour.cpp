#include "engine/scene/object/draw_colour.h"

#include "engine/scene/engine_options.h"
#include "engine/scene/hooks.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {
namespace {

SceneColour drawColour;

/// The options' colour passes through 8.8 fixed point read as a fraction of 65535, which leaves
/// each channel one short.
uint8_t ThroughFixedPoint(uint8_t channel) {
  return static_cast<uint8_t>(channel * 256 * 255 / 65535);
}

}  // namespace

SceneColour GetDrawColour() { return drawColour; }

void SetDrawColourFromObject(ObjectId object) {
  const SceneColour colour = GetSceneObject(object).colour;
  drawColour = {colour.red, colour.green, colour.blue};
  Views().SetDrawColour(colour);
}

void SetDrawColourFromOptions() {
  const SceneColour colour = Options().engine.newObjectColour;
  drawColour = {ThroughFixedPoint(colour.red), ThroughFixedPoint(colour.green),
                ThroughFixedPoint(colour.blue)};
}

}  // namespace loomcast
