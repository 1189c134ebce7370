// Makes a subtree independent of the materials that objects outside it own.

#pragma once

#include "engine/scene/ids.h"

namespace loomcast {

/// Gives each mesh of the subtree its own copy of every material it uses whose owner is neither the
/// mesh nor an earlier object of the subtree, and points masks at the copies. A slot whose material
/// cannot be copied keeps it. False, with nothing done, while the builder lock is held.
bool RelinkSubtreeMaterials(ObjectId root);

}  // namespace loomcast
