// A room of six coloured walls round the origin, and the analytic facts about it that the
// panorama and reflection tests hold pictures against: which wall a direction meets, and which
// direction a panorama's longitude and latitude name.
#pragma once

#include <vector>

#include "engine/core/vector.h"
#include "engine/image/pixel.h"
#include "engine/scene/ids.h"

namespace loomcast {

/// The walls facing +x, -x, +y, -y, +z and -z, in that order.
inline constexpr Pixel kRoomColours[6] = {
    Pixel::FromRgb(230, 30, 30),  Pixel::FromRgb(30, 230, 30),  Pixel::FromRgb(30, 30, 230),
    Pixel::FromRgb(230, 230, 30), Pixel::FromRgb(30, 230, 230), Pixel::FromRgb(230, 30, 230)};

/// The wall, by its place in `kRoomColours`, that a ray from the centre along `direction` meets.
int WallSeenAlong(Vec3d direction);

/// How far `direction` is from the nearest edge between two walls, in degrees.
double DegreesFromAnEdge(Vec3d direction);

/// The unit direction of a panorama's longitude (0 along +z, growing towards -x) and latitude (0
/// at the south pole, -y).
Vec3d PanoramaDirection(double longitude, double latitude);

/// An unlit mesh whose polygons have their own colours.
ObjectId AddUnlitMesh(const std::vector<Vec3>& vertices,
                      const std::vector<std::vector<int>>& polygons,
                      const std::vector<Pixel>& colours);

/// The walls, `half` from the centre on each side.
ObjectId AddColouredRoom(float half);

}  // namespace loomcast
