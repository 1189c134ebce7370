// Triangulating a large face must scale: four times the corners, and so the triangles, may take at
// most five times as long. The face is a wavy outline with a hole, as a lathed cap or an imported
// letter has.

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "engine/raster/triangulation/face_converter.h"

namespace loomcast::bench {
namespace {

/// A face of `count` corners round a star-shaped outline and a hole of a tenth as many.
struct WavyFace {
  explicit WavyFace(int count) {
    std::mt19937 random(23);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3), radius(800, 1000);
    const int holeCount = std::max(3, count / 10);
    const auto contour = [&](int corners, double scale, bool hole) {
      PolygonRecord polygon{.cornerCount = static_cast<uint16_t>(corners)};
      if (hole) polygon.flags.Set({PolygonFlag::FurtherContour, PolygonFlag::ReversedWinding});
      polygons.push_back(polygon);
      for (int i = 0; i < corners; ++i) {
        const double turn = hole ? -(i + jitter(random)) : i + jitter(random);
        const double angle = turn * 2 * std::numbers::pi / corners, r = scale * radius(random);
        corners_.push_back({.vertex = static_cast<uint16_t>(vertices.size())});
        // In a tilted plane: a face that is not flat may have no tiling by its shortest
        // diagonals, and then it fails.
        const double x = r * std::cos(angle);
        vertices.push_back(MakeVec3(x, r * std::sin(angle), 0.25 * x));
      }
    };
    contour(count - holeCount, 1, false);
    contour(holeCount, 0.3, true);
  }

  MeshView Mesh() const {
    return {.polygons = polygons, .corners = corners_, .vertices = vertices};
  }

  std::vector<PolygonRecord> polygons;
  std::vector<CornerRecord> corners_;
  std::vector<VertexRecord> vertices;
};

Work Triangulate(const WavyFace& face) {
  return [&face] {
    FaceConverter converter;
    Require(converter.Convert(face.Mesh(), 0, FaceWinding::AsGiven), "the face converts");
    KeepResult(converter.Triangles().size());
  };
}

BENCH(Triangulation) {
  for (const int corners : {64, 256}) {
    const WavyFace small(corners), large(4 * corners);
    Compare("face of " + std::to_string(4 * corners) + " corners / " + std::to_string(corners), 5,
            Triangulate(large), Triangulate(small));
  }
}

}  // namespace
}  // namespace loomcast::bench
