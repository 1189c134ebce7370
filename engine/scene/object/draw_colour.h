// The drawing colour, which new objects take.

#pragma once

#include "engine/scene/colour.h"
#include "engine/scene/ids.h"

namespace loomcast {

/// Always opaque.
SceneColour GetDrawColour();

/// Also sets the pen of the views.
void SetDrawColourFromObject(ObjectId object);

/// Takes the new-object colour of the engine options.
void SetDrawColourFromOptions();

}  // namespace loomcast
