// The normal that a device gives each corner of a mesh: flat, averaged, or smoothed up to creases.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "engine/scene/geometry/faces.h"
#include "engine/scene/normals/mesh_normals.h"
#include "engine/scene/object/object_record.h"

namespace loomcast {

class CornerNormals {
 public:
  explicit CornerNormals(const ObjectRecord& object);

  /// One for each corner, all of whose vertices must exist. Valid until the next call.
  std::span<const Vec3> ComputeCornerNormals(const Face& face);

 private:
  void SpanBorrowedStretches(const Face& face);

  DeviceMeshNormals mesh_;
  std::optional<VertexNormalLists> creased_;
  std::vector<Vec3> corners_;
};

}  // namespace loomcast
