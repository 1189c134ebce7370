// Triangulating a large face must scale. A wavy outline with a hole, as a lathed cap or an imported
// letter has, takes at most five times as long for four times the corners.
//
// A comb and a gear are the shapes where diagonals are tried longest. Along a comb's spine every
// corner waits for its long diagonal to a far corner of the spine: its search for partners passes
// over whole blocks of cells whose corners an edge along the spine already keeps from it, and each
// of those diagonals, fanning out from the two far corners, is tested against cells of its own
// size, passing over those whose edges all lie to one side of it. Four times the corners may take
// seven times as long (about five measured, as a growth with n log n gives). A gear's rim is all
// that bounds its wide empty disc, and its chords are long, but each rim corner has few to try:
// eight times (about five measured).

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "engine/raster/triangulation/face_converter.h"

namespace loomcast::bench {
namespace {

using Outline = std::vector<Vec2d>;

/// One face of the given contours, the first its outline and the others its holes, in the tilted
/// plane z = x / 4.
struct Face {
  explicit Face(const std::vector<Outline>& contours) {
    for (size_t c = 0; c < contours.size(); ++c) {
      PolygonRecord polygon{.cornerCount = static_cast<uint16_t>(contours[c].size())};
      if (c > 0) polygon.flags.Set({PolygonFlag::FurtherContour, PolygonFlag::ReversedWinding});
      polygons.push_back(polygon);
      for (const Vec2d p : contours[c]) {
        corners.push_back({.vertex = static_cast<uint16_t>(vertices.size())});
        vertices.push_back(MakeVec3(p.x, p.y, 0.25 * p.x));
      }
    }
  }

  MeshView Mesh() const { return {.polygons = polygons, .corners = corners, .vertices = vertices}; }

  std::vector<PolygonRecord> polygons;
  std::vector<CornerRecord> corners;
  std::vector<VertexRecord> vertices;
};

/// `count` corners round a star-shaped outline and a hole of a tenth as many.
Face WavyFace(int count) {
  std::mt19937 random(23);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3), radius(800, 1000);
  const auto contour = [&](int corners, double scale, bool hole) {
    Outline outline;
    for (int i = 0; i < corners; ++i) {
      const double turn = hole ? -(i + jitter(random)) : i + jitter(random);
      const double angle = turn * 2 * std::numbers::pi / corners, r = scale * radius(random);
      outline.push_back({r * std::cos(angle), r * std::sin(angle)});
    }
    return outline;
  };
  const int holeCount = std::max(3, count / 10);
  return Face({contour(count - holeCount, 1, false), contour(holeCount, 0.3, true)});
}

/// Teeth 2 wide and 50 long, 10 apart, hanging from a spine 10 deep: 5 corners a tooth and 3 more.
Face CombFace(int teeth) {
  Outline comb;
  for (int tooth = 0; tooth < teeth; ++tooth) {
    for (const Vec2d p : {Vec2d{0, 0}, {2, 0}, {2, 50}, {8, 50}, {8, 0}}) {
      comb.push_back({tooth * 10 + p.x, p.y});
    }
  }
  comb.insert(comb.end(), {{teeth * 10.0, 0}, {teeth * 10.0, 60}, {0, 60}});
  return Face({comb});
}

/// Teeth of 16 corners, radius 1000 at the tips and 900 at the roots: tips and roots are arcs of 4
/// corners, and each flank a ray of 4.
Face GearFace(int corners) {
  Outline gear;
  const int teeth = corners / 16;
  const double step = 2 * std::numbers::pi / teeth;
  const auto at = [&](double radius, double angle) {
    gear.push_back({radius * std::cos(angle), radius * std::sin(angle)});
  };
  for (int tooth = 0; tooth < teeth; ++tooth) {
    const double start = tooth * step, middle = start + step / 2;
    for (int k = 0; k < 4; ++k) at(1000, start + 0.5 * step * k / 4);
    for (int k = 0; k < 4; ++k) at(1000 - 100.0 * k / 4, middle);
    for (int k = 0; k < 4; ++k) at(900, middle + 0.5 * step * k / 4);
    for (int k = 0; k < 4; ++k) at(900 + 100.0 * k / 4, start + step);
  }
  return Face({gear});
}

Work Triangulate(const Face& face) {
  return [&face] {
    FaceConverter converter;
    Require(converter.Convert(face.Mesh(), 0, FaceWinding::AsGiven), "the face converts");
    KeepResult(converter.Triangles().size());
  };
}

void CompareGrowth(const std::string& shape, double limit, const Face& large, const Face& small) {
  Compare(shape + " of " + std::to_string(large.corners.size()) + " corners / " +
              std::to_string(small.corners.size()),
          limit, Triangulate(large), Triangulate(small));
}

BENCH(Triangulation) {
  for (const int corners : {64, 256}) {
    const Face small = WavyFace(corners), large = WavyFace(4 * corners);
    CompareGrowth("face", 5, large, small);
  }
}

BENCH(TriangulationComb) {
  const Face small = CombFace(256), large = CombFace(1024);
  CompareGrowth("comb", 7, large, small);
}

BENCH(TriangulationGear) {
  const Face small = GearFace(2048), large = GearFace(8192);
  CompareGrowth("gear", 8, large, small);
}

}  // namespace
}  // namespace loomcast::bench
