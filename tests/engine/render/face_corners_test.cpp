// Large faces lit per vertex: which faces are lit at their rectangle's corners, and the bilinear
// blend of those four lightings.

#include <gmock/gmock.h>

#include <vector>

#include "engine/render/pipeline/face_corners.h"

namespace loomcast {
namespace {

MeshView Mesh(const std::vector<PolygonRecord>& polygons) {
  static std::vector<PolygonRecord> stored;
  stored = polygons;
  return {.polygons = stored};
}

PolygonRecord Polygon(uint16_t corners, bool contour = false, bool flat = false) {
  PolygonRecord polygon{.cornerCount = corners};
  polygon.flags.Set(PolygonFlag::FurtherContour, contour);
  polygon.flags.Set(PolygonFlag::Flat, flat);
  return polygon;
}

TEST(FaceCorners, OnlyFacesOfMoreThanFourCornersAndFaceNormalsAreLitAtTheirRectangle) {
  // Four corners or fewer: each corner is lit.
  EXPECT_FALSE(NeedsCornerLighting(Mesh({Polygon(4)}), 0, true));
  // More, with the face normal at every corner.
  EXPECT_TRUE(NeedsCornerLighting(Mesh({Polygon(3), Polygon(6)}), 1, true));
  EXPECT_FALSE(NeedsCornerLighting(Mesh({Polygon(3), Polygon(6)}), 1, false));
  // A contour that takes smoothed normals spoils it, unless the face is polygon 0 and every
  // later polygon is one of its contours.
  EXPECT_FALSE(
      NeedsCornerLighting(Mesh({Polygon(3), Polygon(5), Polygon(4, true), Polygon(3)}), 1, true));
  EXPECT_TRUE(NeedsCornerLighting(Mesh({Polygon(5), Polygon(4, true)}), 0, true));
  EXPECT_TRUE(NeedsCornerLighting(Mesh({Polygon(3), Polygon(5), Polygon(4, true, true)}), 1, true));
}

TEST(FaceCorners, TheColourIsBlendedBilinearly) {
  FaceCornerColours record{.minX = 10, .minY = 20, .width = 4, .height = 2};
  record.corners[0].colour = {0, 100, 200, 9};
  record.corners[1].colour = {40, 100, 0, 0};
  record.corners[2].colour = {80, 0, 200, 0};
  record.corners[3].colour = {120, 0, 0, 0};
  record.corners[3].highlight = {200, 0, 0};
  const VertexLight mid = InterpolateFaceCornerColour(record, {12, 21, 0});
  EXPECT_EQ(mid.colour, (LitColour{60, 50, 100, 9}));
  EXPECT_EQ(mid.highlight[0], 50);
  const VertexLight corner = InterpolateFaceCornerColour(record, {14, 22, 0});
  EXPECT_EQ(corner.colour[0], 120);
  const VertexLight quarter = InterpolateFaceCornerColour(record, {11, 20.5f, 0});
  // Along the bottom 10, along the top 90, a quarter of the way up: 30.
  EXPECT_EQ(quarter.colour[0], 30);
}

}  // namespace
}  // namespace loomcast
