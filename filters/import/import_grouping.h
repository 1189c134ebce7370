// The group that collects the objects of one import.
#pragma once

#include "engine/scene/ids.h"

namespace loomcast {

/// Puts `object` last under `group`, or under a new group when `group` is none, and answers the
/// group. None when no group could be made.
ObjectId AddToImportGroup(ObjectId group, ObjectId object);

}  // namespace loomcast
