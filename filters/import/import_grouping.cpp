/*
 * Collects imported objects under one group, which is made from the first object given.
 */
#include "filters/import/import_grouping.h"

#include "engine/scene/object/hierarchy.h"

namespace loomcast {

ObjectId AddToImportGroup(ObjectId group, ObjectId object) {
  if (!group) return GroupObjects(object, {});
  static_cast<void>(AttachChild(group, object));
  return group;
}

}  // namespace loomcast
