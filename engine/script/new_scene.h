// Starting afresh.
#pragma once

namespace loomcast {

/// Empties the scene and its script, and looks through a new camera. False when memory is short.
[[nodiscard]] bool NewScene();

}  // namespace loomcast
