#include "engine/scene/geometry/mesh_measures.h"

#include "engine/scene/geometry/geometry_store.h"

namespace loomcast {

void ComputeModelBounds(ModelId model) {
  ModelRecord* record = ModelRecordAt(model);
  if (!record) return;
  Box3 box = Box3::Around(GetVertex(model, 0));
  for (const Vec3 vertex : ModelVertices(model)) box.Include(vertex);
  record->minimum = box.minimum;
  record->maximum = box.maximum;
  record->flags.Set(ModelFlag::BoundsValid);
}

std::optional<PolygonNormal> ComputePolygonNormal(ModelId model, int polygon) {
  constexpr double kMinTwiceArea = 0.0001;

  const int first = GetPolygonFirstCorner(model, polygon).value_or(0);
  const int count = GetPolygon(model, polygon).cornerCount;
  const auto position = [&](int corner) {
    return GetVertex(model, GetCorner(model, first + corner % count).vertex).As<double>();
  };

  Vec3d sum;
  for (int corner = 0; corner < count; ++corner) {
    const Vec3d a = position(corner);
    const Vec3d b = position(corner + 1);
    sum += {(a.z + b.z) * (a.y - b.y), (a.x + b.x) * (a.z - b.z), (a.y + b.y) * (a.x - b.x)};
  }
  if (!IsFinite(sum) || Length(sum) < kMinTwiceArea) return std::nullopt;
  return PolygonNormal{Normalized(sum).As<float>()};
}

}  // namespace loomcast
