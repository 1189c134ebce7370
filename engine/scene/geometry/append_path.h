// Building a model from a stream of points and polygon ends. Every point becomes a vertex of its
// own, and every polygon is flat.
//
// The first point opens a model build. Adding never fails: whatever goes wrong (too much input, no
// memory, the builder lock held by another) is reported by the commit, which then stores nothing.

#pragma once

#include "engine/core/flags.h"
#include "engine/core/vector.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {

struct AppendBuildState {
  /// While clear, commits leave the pending geometry where it is.
  bool enabled = true;
  /// Tells the undo journal that the appended geometry makes a new model.
  bool makesNewModel = false;
  /// Some commit has failed since the engine was reset.
  bool commitFailed = false;
};

AppendBuildState& GetAppendBuildState();

void BuilderAddVertex(const Vec3& point);
void BuilderEndPolygon();

/// Makes the closed polygons a new model with a mesh object; both become current. True also when
/// there is nothing to commit.
[[nodiscard]] bool CommitBuiltModel(Flags<CreationFlag> objectFlags, bool redraw);

/// `CommitBuiltModel` as an update of the views, with the camera's matrices brought up to date.
[[nodiscard]] bool BuilderFinish(Flags<CreationFlag> objectFlags, bool redraw);

/// Drops pending geometry, clears the state and rebuilds the camera's matrices.
void BuilderReset();

}  // namespace loomcast
