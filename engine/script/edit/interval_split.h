// Cutting an interval in two, so that an edit has a boundary at its frame.
#pragma once

#include "engine/scene/ids.h"

namespace loomcast {

/// Cuts the object's current interval, which a seek to `frame` has found. The first part reaches
/// the pose of that frame and the second does the rest. A frame past the end of the script
/// lengthens it. The first part is current afterwards. False when memory is short.
[[nodiscard]] bool SplitIntervalAtFrame(ObjectId object, int frame);

}  // namespace loomcast
