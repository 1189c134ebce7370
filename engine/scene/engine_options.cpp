/*
 * Picks a light kind's lighting switches and holds the one set of engine-wide options.
 */
#include "engine/scene/engine_options.h"

#include "engine/scene/light/light.h"

namespace loomcast {

LightKindOptions RenderOptions::ForLightKind(LightKind kind) const {
  switch (kind) {
    case LightKind::Bulb:
      return bulb;
    case LightKind::Distant:
      return distant;
    case LightKind::Spot:
      return spot;
  }
  // Reached by a value outside the enum; straightViewVector stays false by default.
  return {.diffuse = false, .specular = false};
}

GlobalOptions& Options() {
  static GlobalOptions options;
  return options;
}

}  // namespace loomcast
