/*
 * Derives a box, stored in the model's record, and a polygon normal, returned to the caller, from
 * the geometry records.
 */
#include "engine/scene/geometry/mesh_measures.h"

#include "engine/core/geometry.h"
#include "engine/scene/geometry/geometry_store.h"

namespace loomcast {

void ComputeModelBounds(ModelId model) {
  ModelRecord* record = ModelRecordAt(model);
  if (!record) return;
  // Starting from vertex 0 keeps the box from reaching out to an origin that the model may not
  // touch.
  Box3 box = Box3::Around(GetVertex(model, 0));
  for (const Vec3 vertex : ModelVertices(model)) box.Include(vertex);
  record->minimum = box.minimum;
  record->maximum = box.maximum;
  record->flags.Set(ModelFlag::BoundsValid);
}

std::optional<PolygonNormal> ComputePolygonNormal(ModelId model, int polygon) {
  constexpr double kMinTwiceArea = 0.0001;

  const int first = GetPolygonFirstCorner(model, polygon).value_or(0);
  const Vec3d sum =
      NewellVector(PolygonCorners(model, polygon, first),
                   [&](const CornerRecord& corner) { return GetVertex(model, corner.vertex); });
  // The sum is twice the area long, so an area below 0.00005 gives nothing.
  if (!IsFinite(sum) || Length(sum) < kMinTwiceArea) return std::nullopt;
  return PolygonNormal{Normalized(sum).As<float>()};
}

}  // namespace loomcast
