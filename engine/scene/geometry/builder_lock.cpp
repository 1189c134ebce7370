/*
 * The lock is a holder field in the geometry store, with None for free, so even its holder cannot
 * take it twice.
 */
#include "engine/scene/geometry/builder_lock.h"

#include "engine/scene/geometry/runs.h"

namespace loomcast {

bool TryLockBuilder(BuilderUser user) {
  if (IsBuilderLocked()) return false;
  GetGeometryStore().lockHolder = user;
  return true;
}

void UnlockBuilder() { GetGeometryStore().lockHolder = BuilderUser::None; }

BuilderUser BuilderLockHolder() { return GetGeometryStore().lockHolder; }

}  // namespace loomcast
