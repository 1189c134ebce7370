// Moving the contents of a file into the scene's tables.

#pragma once

#include <optional>
#include <vector>

#include "engine/scene/ids.h"
#include "engine/scene_file/loader/file_contents.h"

namespace loomcast {

/// Appends validated contents, whose materials have their pictures, after the last top-level object
/// and counts their uses. Gives the handle of each object. Nobody is told.
///
/// Nothing when a table is full, memory is short or the stop flag is raised. What was added by then
/// is left for a `SceneCheckpoint` to remove.
[[nodiscard]] std::optional<std::vector<ObjectId>> AppendToScene(FileContents& contents);

}  // namespace loomcast
