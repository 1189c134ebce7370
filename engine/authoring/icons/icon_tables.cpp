/*
 * Builds the four icon tables from rings, single points and polylines, and hands out views of
 * them. A builder function appends vertices first and then names them by number in its polylines,
 * so the order of the `Ring` and `Points` calls fixes every index. The constants in the header and
 * the reshaping in the icon drawing rely on the same numbers and on which polylines come last. The
 * first request builds all four tables together.
 */
#include "engine/authoring/icons/icon_tables.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include "engine/core/matrix.h"
#include "engine/core/numeric.h"

namespace loomcast {
namespace {

/// One icon while it is built.
struct IconBuilder {
  std::vector<Vec3> vertices;
  std::vector<uint16_t> indices;
  // The number of indices in each polyline; their sum is the size of `indices`.
  std::vector<uint16_t> lengths;

  /// `n` points of radius `r` around the y axis at height `h`, from the angle `start` in degrees.
  void Ring(int n, double r, double h, double start = 0) {
    for (int i = 0; i < n; ++i) {
      // Angle 0 is on +z and the ring turns towards +x: of eight points, the third is at 90
      // degrees, at (r, h, 0).
      const double a = ToRadians(start + i * 360.0 / n);
      vertices.push_back(MakeVec3(r * std::sin(a), h, r * std::cos(a)));
    }
  }
  void Points(std::initializer_list<Vec3> points) {
    vertices.insert(vertices.end(), points.begin(), points.end());
  }
  void Polyline(std::initializer_list<uint16_t> points) {
    indices.insert(indices.end(), points.begin(), points.end());
    lengths.push_back(static_cast<uint16_t>(points.size()));
  }
  /// The vertices `first` to `first + count - 1` in order.
  void Run(uint16_t first, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) indices.push_back(first + i);
    lengths.push_back(count);
  }
};

// Three circles of radius 10, one in each coordinate plane, with twelve vertices each.
IconBuilder Bulb() {
  IconBuilder icon;
  const auto circle = [&](auto point) {
    for (int i = 0; i < 12; ++i) {
      const double a = ToRadians(i * 30.0);
      icon.vertices.push_back(point(10 * std::sin(a), 10 * std::cos(a)));
    }
  };
  circle([](double s, double c) { return MakeVec3(s, c, 0); });
  circle([](double s, double c) { return MakeVec3(s, 0, c); });
  circle([](double s, double c) { return MakeVec3(0, s, c); });
  // Untilted, a view along an axis would show two of the three circles edge on, as plain lines.
  const Matrix4 tilt = Matrix4::RotationZ(45) * Matrix4::RotationY(45);
  for (Vec3& vertex : icon.vertices) vertex = tilt.TransformPoint(vertex);
  for (uint16_t circleStart : {0, 12, 24}) icon.Run(circleStart, 12);
  return icon;
}

// The two rings take vertices 0 to 15, the single points 16 to 28 and the crown 29 to 36.
IconBuilder Distant() {
  IconBuilder icon;
  icon.Ring(8, 4, 0);
  icon.Ring(8, 4, -10);
  icon.Points({{0, -10, 4},
               {4, -10, 0},
               {0, -10, -4},
               {-4, -10, 0},
               {0, 10, 4},
               {4, 10, 0},
               {0, 10, -4},
               {-4, 10, 0},
               {0, 10, 10},
               {10, 10, 0},
               {0, 10, -10},
               {-10, 10, 0},
               {0, 20, 0}});
  // Must stay the last vertices, since `ShapeLightIcon` cuts them off the end. The start of 22.5
  // degrees sets each point midway between two of the ring 8 to 15.
  icon.Ring(8, 10, -10, 22.5);
  icon.Run(0, 8);
  icon.Run(8, 8);
  // The outline of an arrow in the plane x = 0, up one side, over the tip at vertex 28 and down
  // the other. The next polyline is the same in the plane z = 0.
  icon.Polyline({16, 20, 24, 28, 26, 22, 18});
  icon.Polyline({17, 21, 25, 28, 27, 23, 19});
  // Zigzags between the shaft's lower ring and the crown, and must stay the last polyline.
  icon.Polyline({8, 29, 9, 30, 10, 31, 11, 32, 12, 33, 13, 34, 14, 35, 15, 36});
  return icon;
}

IconBuilder Spot() {
  IconBuilder icon;
  icon.Ring(8, 4, -20);
  icon.Ring(8, 4, -10);
  icon.Ring(12, 8, 0);
  // Starts at vertex 28, after rings of 8, 8 and 12 points, which `kSpotConeRingFirst` has to
  // match. A further vertex ahead of it would make `StretchCone` pull the wrong points.
  icon.Ring(kSpotConeRingCount, 1, 1);
  icon.Points({{0, -20, 4},
               {4, -20, 0},
               {0, -20, -4},
               {-4, -20, 0},
               {0, -10, 4},
               {4, -10, 0},
               {0, -10, -4},
               {-4, -10, 0},
               {0, 0, 8},
               {8, 0, 0},
               {0, 0, -8},
               {-8, 0, 0},
               {0, 0, 0},
               {0, 1, 1},
               {1, 1, 0},
               {0, 1, -1},
               {-1, 1, 0},
               {0, 1, 0}});
  icon.Run(0, 8);
  icon.Run(8, 8);
  icon.Run(16, 12);
  icon.Polyline({48, 52, 56, 58, 54, 50});
  icon.Polyline({49, 53, 57, 59, 55, 51});
  // The ring and the two triangles from the apex, vertex 60, must stay the last three polylines,
  // as a light drawn without its cone drops that many.
  icon.Run(kSpotConeRingFirst, kSpotConeRingCount);
  icon.Polyline({60, 61, 63});
  icon.Polyline({60, 62, 64});
  return icon;
}

IconBuilder Camera() {
  IconBuilder icon;
  // Two circles in the plane x = 0 that stand on top of the body at y = 10 and touch each other at
  // z = -20. They take vertices 0 to 23.
  for (double centreZ : {-10.0, -30.0}) {
    for (int i = 0; i < 12; ++i) {
      const double a = ToRadians(i * 30.0);
      icon.vertices.push_back(MakeVec3(0, 20 + 10 * std::sin(a), centreZ + 10 * std::cos(a)));
    }
  }
  icon.Points({{10, 10, 0},
               {-10, 10, 0},
               {-10, -10, 0},
               {10, -10, 0},
               {10, 10, -40},
               {-10, 10, -40},
               {-10, -10, -40},
               {10, -10, -40},
               {4, 4, 0},
               {-4, 4, 0},
               {-4, -4, 0},
               {4, -4, 0},
               {10, 10, 8},
               {-10, 10, 8},
               {-10, -10, 8},
               {10, -10, 8}});
  icon.Run(0, 12);
  icon.Run(12, 12);
  // Four sides of the body, vertices 24 to 31, are enough to draw all twelve of its edges.
  icon.Polyline({24, 25, 29, 28});
  icon.Polyline({24, 28, 31, 27});
  icon.Polyline({30, 26, 27, 31});
  icon.Polyline({25, 29, 30, 26});
  // The hood's four sides run from vertices 32 to 35 out to 36 to 39; `DrawCameraIcon` moves these
  // eight to show the pyramid.
  icon.Polyline({32, 33, 37, 36});
  icon.Polyline({32, 36, 39, 35});
  icon.Polyline({38, 39, 35, 34});
  icon.Polyline({37, 38, 34, 33});
  return icon;
}

struct IconTables {
  IconBuilder bulb = Bulb();
  IconBuilder distant = Distant();
  IconBuilder spot = Spot();
  IconBuilder camera = Camera();
};

const IconTables& Tables() {
  // Built once, on the first call, and constant from then on, so spans into the tables stay valid
  // after `GetIconTable` returns.
  static const IconTables tables;
  return tables;
}

}  // namespace

std::optional<IconShape> GetIconTable(uint8_t type) {
  const IconBuilder* icon = nullptr;
  switch (static_cast<IconType>(type)) {
    case IconType::Bulb:
      icon = &Tables().bulb;
      break;
    case IconType::Distant:
      icon = &Tables().distant;
      break;
    case IconType::Spot:
      icon = &Tables().spot;
      break;
    case IconType::Camera:
      icon = &Tables().camera;
      break;
    default:
      return std::nullopt;
  }
  // The spans refer to the static tables; a caller that wants to change the shape has to copy it.
  return IconShape{icon->vertices, icon->indices, icon->lengths};
}

}  // namespace loomcast
