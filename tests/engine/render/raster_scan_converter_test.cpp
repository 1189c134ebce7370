// The rasteriser's entry for a whole outline against its entry for one edge at a time: the same
// outline, given either way, leaves the same edges in the same buckets and the same plane.

#include "engine/render/frame/raster_scan_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/raster/scan_fixture.h"

namespace loomcast {
namespace {

/// An outline of `count` corners round the middle of a 64 x 64 quarter-pixel screen, each with
/// its own colour, highlight, depth and, for every other corner, a depth code already known.
std::vector<ScreenCorner> Outline(size_t count) {
  std::vector<ScreenCorner> corners;
  for (size_t i = 0; i < count; ++i) {
    const double angle = 6.283185307179586 * static_cast<double>(i) / static_cast<double>(count);
    const auto channel = [&](size_t k) { return static_cast<uint16_t>((40 * i + 70 * k) % 256); };
    ScreenCorner& corner = corners.emplace_back();
    corner.x = ToFixed16(128 + 100 * std::cos(angle));
    corner.y = ToFixed16(128 + 100 * std::sin(angle) + 0.3);
    corner.depth = 0.2 + 0.05 * static_cast<double>(i % 7);
    corner.colour = {channel(0), channel(1), channel(2), channel(3)};
    corner.highlight = {channel(3), channel(2), channel(1), 0};
    if (i % 2 == 0) corner.depthCode = static_cast<DepthCode>(0x1000 * (i + 1));
  }
  return corners;
}

/// The corners as the rasteriser's edge ends.
std::vector<EdgeVertex> Ends(const std::vector<ScreenCorner>& corners) {
  std::vector<EdgeVertex> ends(corners.size());
  for (size_t i = 0; i < corners.size(); ++i) SetEdgeEnd(ends[i], corners[i]);
  return ends;
}

/// Everything that filing an outline leaves behind, bucket by bucket.
struct Filed {
  std::vector<std::vector<ScanEdge>> buckets;
  Vec3 newellSums;
  std::vector<PlaneSample> samples;
  int edgeCount = 0;
};

Filed Collect(const test::ScanFixture& fixture, const ScanPolygon& polygon) {
  Filed filed{.newellSums = polygon.newellSums, .edgeCount = polygon.edgeCount};
  for (int32_t line = 0; line < fixture.Height(); ++line) {
    std::vector<ScanEdge>& bucket = filed.buckets.emplace_back();
    for (ScanEdge* e = fixture.frame.edgeBuckets[static_cast<size_t>(line)]; e; e = e->next) {
      bucket.push_back(*e);
    }
  }
  filed.samples.assign(polygon.planeSamples.begin(),
                       polygon.planeSamples.begin() + polygon.planeSampleCount);
  return filed;
}

void ExpectSameEnd(const ScanEdgeEnd& a, const ScanEdgeEnd& b) {
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.depth, b.depth);
  EXPECT_EQ(a.colour, b.colour);
  EXPECT_EQ(a.normal.x, b.normal.x);
  EXPECT_EQ(a.normal.y, b.normal.y);
  EXPECT_EQ(a.normal.z, b.normal.z);
}

TEST(RasterScanConverter, AnOutlineFilesTheEdgesThatItsEdgesOneByOneWould) {
  // Up to the most that the clipper hands over whole, and past it.
  for (const size_t count : {size_t{1}, size_t{3}, size_t{4}, size_t{16}, size_t{17}}) {
    const std::vector<ScreenCorner> corners = Outline(count);
    for (size_t first = 0; first < count; ++first) {
      SCOPED_TRACE(testing::Message() << count << " corners from " << first);
      RasterScanConverter converter;
      test::ScanFixture byEdge(64, 64, true), whole(64, 64, true);
      ScanPolygon& one = *byEdge.arena.Take<ScanPolygon>();
      for (size_t i = 1; i <= count; ++i) {
        converter.CreateEdge(byEdge.frame, one, corners[(first + i) % count],
                             corners[(first + i - 1) % count]);
      }
      ScanPolygon& all = *whole.arena.Take<ScanPolygon>();
      converter.CreateOutlineEdges(whole.frame, all, Ends(corners), first);

      const Filed expected = Collect(byEdge, one), got = Collect(whole, all);
      EXPECT_EQ(got.edgeCount, expected.edgeCount);
      EXPECT_EQ(got.newellSums, expected.newellSums);
      ASSERT_EQ(got.samples.size(), expected.samples.size());
      for (size_t i = 0; i < got.samples.size(); ++i) {
        EXPECT_EQ(got.samples[i].x, expected.samples[i].x);
        EXPECT_EQ(got.samples[i].y, expected.samples[i].y);
        EXPECT_EQ(got.samples[i].depth, expected.samples[i].depth);
      }
      for (size_t line = 0; line < got.buckets.size(); ++line) {
        ASSERT_EQ(got.buckets[line].size(), expected.buckets[line].size()) << line;
        for (size_t i = 0; i < got.buckets[line].size(); ++i) {
          ExpectSameEnd(got.buckets[line][i].upper, expected.buckets[line][i].upper);
          ExpectSameEnd(got.buckets[line][i].lower, expected.buckets[line][i].lower);
        }
      }
    }
  }
}

TEST(RasterScanConverter, AnOutlineFilesNothingOnceMemoryRanShort) {
  for (const size_t count : {size_t{5}, size_t{17}}) {
    RasterScanConverter converter;
    test::ScanFixture fixture(64, 64, true);
    ScanPolygon& polygon = *fixture.arena.Take<ScanPolygon>();
    fixture.arena.RaiseOutOfMemory();
    converter.CreateOutlineEdges(fixture.frame, polygon, Ends(Outline(count)), 0);
    EXPECT_EQ(polygon.edgeCount, 0) << count;
    EXPECT_EQ(polygon.newellSums, Vec3{}) << count;
  }
}

}  // namespace
}  // namespace loomcast
