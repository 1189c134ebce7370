/*
 * Checks DepthRangeFinder, which takes polygons one vertex at a time, against a slower reference
 * that clips each whole polygon to five planes and takes the least and greatest depth of what is
 * left. Random scenes go through both routes and must agree within a tolerance. Two fixed scenes
 * pin down the edge cases: a quad cut by the near plane, and a triangle wholly outside the volume.
 */
#include "engine/raster/depth_range.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace loomcast {
namespace {

using Polygon = std::vector<Vec3d>;

/// Clips a whole polygon to `inside(p) >= 0`, the textbook way.
Polygon ClipPolygon(const Polygon& polygon, const std::function<double(Vec3d)>& inside) {
  Polygon out;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Vec3d a = polygon[i];
    // The modulo closes the polygon. One already clipped away has no corners, so the loop is
    // skipped and there is no division by zero.
    const Vec3d b = polygon[(i + 1) % polygon.size()];
    const double fa = inside(a), fb = inside(b);
    if (fa >= 0) out.push_back(a);
    // The signs differ here, so the divisor is never zero: fa = 3 and fb = -1 put the crossing 3/4
    // of the way from a to b.
    if ((fa >= 0) != (fb >= 0)) out.push_back(a + (b - a) * (fa / (fa - fb)));
  }
  return out;
}

/// The depth range of what of `polygons` lies in the view volume, by clipping each whole.
SceneDepthExtent OracleExtent(const std::vector<Polygon>& polygons, bool perspective, double n) {
  SceneDepthExtent extent;
  const double w = perspective ? 1 : 0;
  // In perspective the sides widen with depth, so x and y run from -z to z; otherwise they run
  // from -1 to 1.
  const std::vector<std::function<double(Vec3d)>> planes = {
      [=](Vec3d p) { return p.x + (w ? p.z : 1); }, [=](Vec3d p) { return (w ? p.z : 1) - p.y; },
      [=](Vec3d p) { return (w ? p.z : 1) - p.x; }, [=](Vec3d p) { return p.y + (w ? p.z : 1); },
      [=](Vec3d p) { return p.z - n; }};
  for (Polygon polygon : polygons) {
    for (const auto& plane : planes) polygon = ClipPolygon(polygon, plane);
    for (const Vec3d& p : polygon) {
      // Perspective depth still grows with distance: z = 1 gives -1 and z = 5 gives -0.2.
      const double d = perspective ? -1 / std::max(p.z, 0.0001) : p.z;
      extent.nearest = std::min(extent.nearest, d);
      extent.farthest = std::max(extent.farthest, d);
    }
  }
  return extent;
}

SceneDepthExtent Measure(const std::vector<Polygon>& polygons, bool perspective, double n) {
  DepthRangeFinder finder(perspective, n);
  for (const Polygon& polygon : polygons) {
    // Reset starts a new polygon but must keep the extent gathered so far, since Extent is read
    // once, after the last polygon.
    finder.Reset();
    for (const Vec3d& p : polygon) finder.AddVertex(p.As<float>());
    finder.Flush();
  }
  return finder.Extent();
}

TEST(DepthRangeFinder, AgreesWithWholePolygonClippingOnRandomScenes) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> coordinate(-4, 4), depth(-1, 12);
  for (const bool perspective : {true, false}) {
    for (int scene = 0; scene < 200; ++scene) {
      std::vector<Polygon> polygons(3);
      for (Polygon& polygon : polygons) {
        polygon.resize(3 + scene % 4);
        for (Vec3d& p : polygon) p = {coordinate(random), coordinate(random), depth(random)};
      }
      const SceneDepthExtent expected = OracleExtent(polygons, perspective, 0.5);
      const SceneDepthExtent measured = Measure(polygons, perspective, 0.5);
      // Perspective depths stay within -2 to 0, while orthographic ones reach 12, where float
      // vertices round more coarsely.
      const double tolerance = perspective ? 1e-5 : 1e-4;
      EXPECT_NEAR(measured.nearest, expected.nearest, tolerance) << scene;
      EXPECT_NEAR(measured.farthest, expected.farthest, tolerance) << scene;
    }
  }
}

TEST(DepthRangeFinder, NearPlaneCrossingAddsTheNearDistance) {
  // A quad from in front of the near plane to beyond it, well inside the sides.
  const std::vector<Polygon> quad = {
      {{-0.1, -0.1, 0.1}, {0.1, -0.1, 0.1}, {0.1, 0.1, 5}, {-0.1, 0.1, 5}}};
  const SceneDepthExtent perspective = Measure(quad, true, 1.0);
  // No corner has z = 1, so this value can come only from the cut edges.
  EXPECT_DOUBLE_EQ(perspective.nearest, -1.0);
  EXPECT_NEAR(perspective.farthest, -1 / 5.0, 1e-7);
  const SceneDepthExtent orthographic = Measure(quad, false, 1.0);
  EXPECT_DOUBLE_EQ(orthographic.nearest, 1.0);
  EXPECT_DOUBLE_EQ(orthographic.farthest, 5.0);
}

TEST(DepthRangeFinder, WhatLiesOutsideAddsNothing) {
  // Wholly beyond the right side plane.
  const std::vector<Polygon> outside = {{{5, 0, 1}, {6, 0, 1}, {6, 1, 1}}};
  const SceneDepthExtent extent = Measure(outside, true, 0.1);
  // An empty extent stays inverted, nearest above farthest.
  EXPECT_EQ(extent.nearest, 1e33);
  EXPECT_EQ(extent.farthest, -1e33);
}

}  // namespace
}  // namespace loomcast
