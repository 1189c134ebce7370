/*
 * Builds flat, solid and curved shapes as vertices and faces, whose corners pair a vertex number
 * with a texture position. Quads, boxes, frames and spheres list each face's corners anticlockwise
 * as seen from the side it shows, and solids are marked closed. SlidePiece starts from an Outline
 * and replaces its texture positions. MeshOf samples a spline through SplineAxis, with one axis
 * for a curve and two for a sheet of patches.
 */
#include "tools/scene_writer/mesh.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/numeric.h"

namespace loomcast::scene_writer {
namespace {

float Fraction(int part, int whole) { return static_cast<float>(part) / static_cast<float>(whole); }

// Vertex numbers have 16 bits, so a mesh must stay within 65536 vertices.
Corner MakeCorner(int vertex, float u, float v) { return {static_cast<uint16_t>(vertex), u, v}; }

/// A face that shows a whole picture, from its bottom-left vertex anticlockwise.
Face PictureFace(int a, int b, int c, int d) {
  return {{MakeCorner(a, 0, 0), MakeCorner(b, 1, 0), MakeCorner(c, 1, 1), MakeCorner(d, 0, 1)}};
}

/// One direction of a spline, sampled `steps` times a segment.
class SplineAxis {
 public:
  struct Term {
    int point;
    float weight;
  };

  SplineAxis(int points, int steps, bool closed)
      : points_(points), steps_(steps), closed_(closed) {}

  int Cells() const { return Segments() * steps_; }
  // An open axis needs one more sample to end its last cell, while a closed one ends where it
  // began. With 7 points and 4 steps, an open axis has 16 cells and 17 samples, a closed one 28 of
  // each.
  int Samples() const { return closed_ ? Cells() : Cells() + 1; }

  /// The four control points that make a sample, with their uniform B-spline weights.
  std::array<Term, 4> Terms(int sample) const {
    // The last sample of an open axis would fall in a segment past the end, so it becomes the end
    // of the last one. With 7 points and 4 steps, sample 16 belongs to segment 3 with t = 1, not
    // to segment 4 with t = 0.
    const int segment = std::min(sample / steps_, Segments() - 1);
    const float t = Fraction(sample - segment * steps_, steps_);
    const float s = 1 - t;
    return {{{segment, s * s * s / 6},
             {(segment + 1) % points_, (4 - 6 * t * t + 3 * t * t * t) / 6},
             {(segment + 2) % points_, (4 - 6 * s * s + 3 * s * s * s) / 6},
             {(segment + 3) % points_, t * t * t / 6}}};
  }

 private:
  // A segment takes four neighbouring points, so an open axis needs at least four. On a closed one
  // a segment starts at each point and wraps round.
  int Segments() const { return closed_ ? points_ : points_ - 3; }

  int points_;
  int steps_;
  bool closed_;
};

Mesh MeshOfCurve(const Spline& spline) {
  const SplineAxis axis(static_cast<int>(spline.points.size()), spline.steps, spline.closedRows);
  // The engine starts a loop at the segment that ends in control point 0.
  const int start = spline.closedRows ? axis.Cells() - 3 * spline.steps : 0;
  Mesh mesh;
  Face face;
  // With 8 points and 4 steps, a loop starts at sample 32 - 12 = 20. That is the start of segment
  // 5, made of points 5, 6, 7 and 0. The remainder brings later samples round to 0.
  for (int i = 0; i < axis.Cells(); ++i) {
    Vec3 position{};
    for (const auto [point, weight] : axis.Terms((start + i) % axis.Cells()))
      position += spline.points[point].position * weight;
    mesh.vertices.push_back(position);
    face.corners.push_back(MakeCorner(i, 0, 0));
  }
  mesh.faces.push_back(face);
  return mesh;
}

Mesh MeshOfPatches(const Spline& spline) {
  const int rowCount = static_cast<int>(spline.points.size()) / spline.pointsPerRow;
  const SplineAxis across(spline.pointsPerRow, spline.steps, spline.closedRows);
  const SplineAxis along(rowCount, spline.steps, spline.closedColumns);

  Mesh mesh;
  for (int y = 0; y < along.Samples(); ++y) {
    for (int x = 0; x < across.Samples(); ++x) {
      Vec3 position{};
      for (const auto row : along.Terms(y)) {
        for (const auto column : across.Terms(x)) {
          const ControlPoint& point = spline.points[row.point * spline.pointsPerRow + column.point];
          position += point.position * (row.weight * column.weight);
        }
      }
      mesh.vertices.push_back(position);
    }
  }

  const auto corner = [&](int x, int y) {
    // On a closed axis the last corner wraps to the first vertex, but its texture position does
    // not: with 16 cells, corner 16 uses vertex 0 with u = 1. With u = 0 the last cell would
    // squeeze the whole picture in backwards.
    return MakeCorner(y % along.Samples() * across.Samples() + x % across.Samples(),
                      Fraction(x, across.Cells()), Fraction(y, along.Cells()));
  };
  // The four corners of a cell on a curved sheet need not lie in one plane, so each cell becomes
  // two triangles.
  for (int y = 0; y < along.Cells(); ++y) {
    for (int x = 0; x < across.Cells(); ++x) {
      mesh.faces.push_back(
          {.corners = {corner(x, y), corner(x + 1, y), corner(x + 1, y + 1)}, .flat = false});
      mesh.faces.push_back(
          {.corners = {corner(x, y), corner(x + 1, y + 1), corner(x, y + 1)}, .flat = false});
    }
  }
  return mesh;
}

}  // namespace

Mesh Quad(float width, float height) {
  const float x = width / 2;
  const float y = height / 2;
  return {{{-x, -y, 0}, {x, -y, 0}, {x, y, 0}, {-x, y, 0}}, {PictureFace(0, 1, 2, 3)}};
}

Mesh SlidePiece(Vec2 bottomLeft, Vec2 topRight) {
  Mesh mesh =
      Outline({{bottomLeft, {topRight.x, bottomLeft.y}, topRight, {bottomLeft.x, topRight.y}}});
  // Outline stretches the picture over the piece. Measured from the slide instead, neighbouring
  // pieces show adjoining parts of one picture: x = 0 gives u = 0.5 in any piece. A piece that
  // reaches past the slide's edge gets positions below 0 or above 1.
  for (Corner& corner : mesh.faces[0].corners) {
    corner.u = mesh.vertices[corner.vertex].x / kSlideWidth + 0.5f;
    corner.v = mesh.vertices[corner.vertex].y / kSlideHeight + 0.5f;
  }
  return mesh;
}

Mesh Grid(int columns, int rows, float width, float height) {
  Mesh mesh;
  for (int y = 0; y <= rows; ++y) {
    for (int x = 0; x <= columns; ++x) {
      mesh.vertices.push_back(
          {(Fraction(x, columns) - 0.5f) * width, (Fraction(y, rows) - 0.5f) * height, 0});
    }
  }
  const auto corner = [&](int x, int y) {
    return MakeCorner(y * (columns + 1) + x, Fraction(x, columns), Fraction(y, rows));
  };
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      mesh.faces.push_back(
          {{corner(x, y), corner(x + 1, y), corner(x + 1, y + 1), corner(x, y + 1)}});
    }
  }
  return mesh;
}

Mesh Box(float width, float height, float depth) {
  const float x = width / 2;
  const float y = height / 2;
  const float z = depth / 2;
  Mesh mesh;
  mesh.vertices = {{-x, -y, z},  {x, -y, z},  {x, y, z},  {-x, y, z},
                   {-x, -y, -z}, {x, -y, -z}, {x, y, -z}, {-x, y, -z}};
  mesh.faces = {PictureFace(0, 1, 2, 3), PictureFace(1, 5, 6, 2), PictureFace(5, 4, 7, 6),
                PictureFace(4, 0, 3, 7), PictureFace(3, 2, 6, 7), PictureFace(4, 5, 1, 0)};
  mesh.closed = true;
  return mesh;
}

Mesh PictureFrame(float width, float height, float border, float depth) {
  const float x = width / 2, y = height / 2;
  const float outerX = x + border, outerY = y + border;
  Mesh mesh;
  // The outer corners of the front, the corners of the hole and those of the back, each
  // anticlockwise from the bottom left.
  mesh.vertices = {{-outerX, -outerY, 0},
                   {outerX, -outerY, 0},
                   {outerX, outerY, 0},
                   {-outerX, outerY, 0},
                   {-x, -y, 0},
                   {x, -y, 0},
                   {x, y, 0},
                   {-x, y, 0},
                   {-outerX, -outerY, -depth},
                   {outerX, -outerY, -depth},
                   {outerX, outerY, -depth},
                   {-outerX, outerY, -depth}};
  constexpr int kHole = 4, kBack = 8;
  for (int side = 0; side < 4; ++side) {
    const int next = (side + 1) % 4;
    // Each side adds a strip of the front and the outer wall behind it. Side 0 gives the bottom
    // strip 0, 1, 5, 4 and the bottom wall 1, 0, 8, 9. The hole gets no walls of its own.
    mesh.faces.push_back(PictureFace(side, next, kHole + next, kHole + side));
    mesh.faces.push_back(PictureFace(next, side, kBack + side, kBack + next));
  }
  mesh.faces.push_back(PictureFace(kBack, kBack + 3, kBack + 2, kBack + 1));
  mesh.closed = true;
  return mesh;
}

Mesh Sphere(float radius, int slices, int stacks) {
  Mesh mesh;
  mesh.closed = true;

  // The two poles, then the rings from the south. The picture's seam lies at the back.
  mesh.vertices = {{0, -radius, 0}, {0, radius, 0}};
  for (int ring = 1; ring < stacks; ++ring) {
    const double latitude = (Fraction(ring, stacks) - 0.5f) * kPi;
    for (int slice = 0; slice < slices; ++slice) {
      const double longitude = (Fraction(slice, slices) - 0.5f) * 2 * kPi;
      const double ringRadius = radius * std::cos(latitude);
      mesh.vertices.push_back(MakeVec3(ringRadius * std::sin(longitude),
                                       radius * std::sin(latitude),
                                       ringRadius * std::cos(longitude)));
    }
  }

  const auto corner = [&](int slice, int ring) {
    int vertex = 2 + (ring - 1) * slices + slice % slices;
    // A pole is one vertex shared by all slices: the division gives 0 for the south and 1 for the
    // north.
    if (ring == 0 || ring == stacks) vertex = ring / stacks;
    return Corner{static_cast<uint16_t>(vertex), Fraction(slice, slices), Fraction(ring, stacks),
                  true};
  };
  for (int ring = 0; ring < stacks; ++ring) {
    for (int slice = 0; slice < slices; ++slice) {
      // At a pole two corners of the cell would coincide, so one is left out and the face is a
      // triangle. This takes at least two stacks; with one, both would go.
      Face face{.corners = {corner(slice, ring)}, .flat = false};
      if (ring > 0) face.corners.push_back(corner(slice + 1, ring));
      face.corners.push_back(corner(slice + 1, ring + 1));
      if (ring + 1 < stacks) face.corners.push_back(corner(slice, ring + 1));
      mesh.faces.push_back(face);
    }
  }
  return mesh;
}

// The first contour is the outline and the others are holes in it. Its extent sets the texture
// positions of them all, so it must have points, and a width and height above zero. An empty list
// throws.
Mesh Outline(const std::vector<std::vector<Vec2>>& contours) {
  const auto [left, right] = std::ranges::minmax(contours.at(0), {}, &Vec2::x);
  const auto [bottom, top] = std::ranges::minmax(contours.at(0), {}, &Vec2::y);
  Mesh mesh;
  for (const std::vector<Vec2>& contour : contours) {
    Face face{.corners = {}, .hole = !mesh.faces.empty()};
    for (const Vec2& point : contour) {
      face.corners.push_back(MakeCorner(static_cast<int>(mesh.vertices.size()),
                                        (point.x - left.x) / (right.x - left.x),
                                        (point.y - bottom.y) / (top.y - bottom.y)));
      mesh.vertices.push_back({point.x, point.y, 0});
    }
    mesh.faces.push_back(face);
  }
  return mesh;
}

Spline SplineSheet(int columns, int rows, float width, float height) {
  // The surface runs from the second control point to the last but one.
  Spline spline{.points = {}, .pointsPerRow = columns + 3};
  // The extra points outside the sheet bring the surface's edge to the full width and height. With
  // evenly spaced points a segment starts exactly at its second point, (P0 + 4 P1 + P2) / 6 = P1.
  // So 8 columns take 11 points a row, from -1 to 9.
  for (int y = -1; y <= rows + 1; ++y) {
    for (int x = -1; x <= columns + 1; ++x) {
      spline.points.push_back(
          {{(Fraction(x, columns) - 0.5f) * width, (Fraction(y, rows) - 0.5f) * height, 0}});
    }
  }
  return spline;
}

Mesh MeshOf(const Spline& spline) {
  return spline.pointsPerRow == 0 ? MeshOfCurve(spline) : MeshOfPatches(spline);
}

}  // namespace loomcast::scene_writer
