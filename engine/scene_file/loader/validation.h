// The one place where the indices of a scene file are checked.

#pragma once

#include "engine/scene_file/loader/file_contents.h"

namespace loomcast {

/// False when some record refers to one that the file does not have, or has of another kind.
///
/// References to material slots are repaired instead where old editors are known to have left them
/// stale. A slot that names no material of the file is left as none, which stands for the scene's
/// first material. A material whose owner is not among the objects is left without one.
[[nodiscard]] bool ValidateFileContents(FileContents& contents);

}  // namespace loomcast
