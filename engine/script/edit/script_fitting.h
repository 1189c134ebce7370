// Making the scripts of a hierarchy last equally long. Durations are in percent of the time scale.
#pragma once

#include "engine/scene/ids.h"

namespace loomcast {

[[nodiscard]] float LongestDurationInSubtree(ObjectId root);

/// Adds, resizes or drops the interval without commands that ends the object's script, so that all
/// its intervals together last `duration`. Commands are never cut short. False when memory is
/// short.
[[nodiscard]] bool FitScriptToDuration(ObjectId object, float duration);

/// Fits every script of the subtree to the longest of them.
[[nodiscard]] bool FitGroupScripts(ObjectId root);

}  // namespace loomcast
