// Making materials for a file that has none.
//
// In such a file a polygon may name a picture of its own, and an object may name two reflections:
// one that the renderer draws, and one given picture. Members of a group share the group's.

#pragma once

#include "engine/scene_file/loader/file_contents.h"
#include "engine/scene_file/loader/picture_loader.h"

namespace loomcast {

/// Gives validated contents their materials, slots and texture coordinates. A rendered reflection
/// whose picture is missing gets a placeholder; any other missing picture is left off. False when
/// there would be too many materials, or the load is to stop.
[[nodiscard]] bool ConvertOldPictures(FileContents& contents, PictureLoader& pictures);

}  // namespace loomcast
