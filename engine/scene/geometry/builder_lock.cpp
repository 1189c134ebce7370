#include "engine/scene/geometry/builder_lock.h"

#include <utility>

#include "engine/scene/geometry/runs.h"

namespace loomcast {

bool TryLockBuilder() { return !std::exchange(GetGeometryStore().builderLocked, true); }

void UnlockBuilder() {
  GetGeometryStore().builderLocked = false;
  GetGeometryStore().build = OpenBuild::None;
}

bool IsBuilderLocked() { return GetGeometryStore().builderLocked; }

}  // namespace loomcast
