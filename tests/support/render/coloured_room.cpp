/*
 * Builds a cube of six coloured walls and computes which of them a direction from its centre
 * meets. The wall's number ties the parts together: WallSeenAlong returns twice the axis, plus 1
 * for the negative side, and AddColouredRoom lists its polygons in that same order for
 * AddUnlitMesh to colour by index.
 */
#include "tests/support/render/coloured_room.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/object/object_table.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {

int WallSeenAlong(Vec3d d) {
  const double a[3] = {std::abs(d.x), std::abs(d.y), std::abs(d.z)};
  // The largest component names the axis, and ties go to x, then y. For (1, -3, 2) the axis is 1
  // and the result 3.
  const int axis = a[0] >= a[1] && a[0] >= a[2] ? 0 : a[1] >= a[2] ? 1 : 2;
  const double c[3] = {d.x, d.y, d.z};
  return 2 * axis + (c[axis] < 0 ? 1 : 0);
}

double DegreesFromAnEdge(Vec3d d) {
  double a[3] = {std::abs(d.x), std::abs(d.y), std::abs(d.z)};
  std::sort(a, a + 3);
  // On an edge the two largest components are equal and the arctangent is 45 degrees, which gives
  // 0; straight at a wall a[1] is 0 and the result is 45.
  return std::atan(a[2] / a[1]) * 180 / std::numbers::pi - 45;
}

Vec3d PanoramaDirection(double longitude, double latitude) {
  const double across = std::sin(latitude);
  return {-std::sin(longitude) * across, -std::cos(latitude), std::cos(longitude) * across};
}

ObjectId AddUnlitMesh(const std::vector<Vec3>& vertices,
                      const std::vector<std::vector<int>>& polygons,
                      const std::vector<Pixel>& colours) {
  const ObjectId object = AddMesh(vertices, polygons);
  ObjectRecord& record = GetSceneObject(object);
  record.highlightStrength = 0;
  record.colour = ToSceneColour(colours.at(0));
  record.flags.Set({ObjectFlag::Unlit, ObjectFlag::PolygonColours});
  const std::span<PolygonRecord> stored = EditModelPolygons(record.Model());
  for (size_t p = 0; p < stored.size() && p < colours.size(); ++p) {
    stored[p].flags.Set(PolygonFlag::OwnColour);
    stored[p].colour = ToSceneColour(colours[p]);
  }
  return object;
}

ObjectId AddColouredRoom(float half) {
  std::vector<Vec3> v;
  // Bits 0, 1 and 2 of i choose the signs of x, y and z, so corners 1, 3, 7 and 5, which all have
  // bit 0, make the +x wall.
  for (int i = 0; i < 8; ++i) {
    v.push_back({i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half});
  }
  return AddUnlitMesh(
      v, {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}},
      {std::begin(kRoomColours), std::end(kRoomColours)});
}

}  // namespace loomcast
