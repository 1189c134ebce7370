#include "engine/raster/span_segments.h"

#include <gtest/gtest.h>

#include "tests/support/raster/scan_fixture.h"

namespace loomcast {
namespace {

/// Crossings of an orthographic frame whose screen x in pixels is the eye x, each carrying one
/// texture coordinate s.
class SpanSegmentsTest : public testing::Test {
 protected:
  SpanSegmentsTest() {
    fixture.frame.quarter = {.centreX = 0, .centreY = 0, .scaleX = 1, .scaleY = 1};
    fixture.frame.depth.perspective = false;
  }

  ActiveEdge Crossing(double quarter, int32_t s, int16_t subLine) {
    AttributeRecord* record = fixture.arena.Take<AttributeRecord>();
    record->s.value = s;
    record->layer = &layer;
    ActiveEdge edge;
    edge.x.value = ToFixed16(quarter);
    edge.subLine = subLine;
    edge.eyeStart = MakeVec3(quarter / 4, subLine / 4.0, 1);
    edge.attributes = record;
    return edge;
  }

  /// The s of the top (then bottom) boundary at each breakpoint.
  std::vector<int32_t> Coordinates(const SpanSegments& segments, bool top) {
    std::vector<int32_t> s;
    const AttributeRecord* record = segments.attributes;
    for (int k = 0; k < segments.breakpointCount; ++k, record = record->next->next) {
      s.push_back(top ? record->s.value : record->next->s.value);
    }
    return s;
  }

  test::ScanFixture fixture{64, 4, true};
  SpanRecord layer;
};

TEST_F(SpanSegmentsTest, AnUprightSpanIsOneSegment) {
  const ActiveEdge tl = Crossing(8, 0, 0), bl = Crossing(8, 100, 3), tr = Crossing(40, 200, 0),
                   br = Crossing(40, 300, 3);
  SpanSegments segments;
  ASSERT_EQ(BuildSpanSegments(fixture.frame, {tl, bl, tr, br}, 1, segments), 1);
  EXPECT_EQ(segments.topCode[0], SpanCrossing::TopLeft);
  EXPECT_EQ(segments.bottomCode[0], SpanCrossing::BottomLeft);
  EXPECT_EQ(segments.topCode[1], SpanCrossing::TopRight);
  EXPECT_EQ(segments.bottomCode[1], SpanCrossing::BottomRight);
  EXPECT_EQ(Coordinates(segments, true), (std::vector<int32_t>{0, 200}));
  EXPECT_EQ(Coordinates(segments, false), (std::vector<int32_t>{100, 300}));
  // The top boundary's s steps by its change to the next breakpoint.
  EXPECT_EQ(segments.attributes->s.delta, 200);
}

TEST_F(SpanSegmentsTest, ASlantedRowFollowsTheEdgesBetweenItsCrossings) {
  // a < c < b < d: breakpoints a, c, b, d. At c the bottom boundary still runs down the left
  // edge, at b the top boundary down the right one; orthographic parameters are linear in x.
  const double a = 4, c = 20, b = 36, d = 52;
  const ActiveEdge tl = Crossing(a, 0, 0), bl = Crossing(b, 1600, 3), tr = Crossing(c, 800, 0),
                   br = Crossing(d, 2400, 3);
  SpanSegments segments;
  ASSERT_EQ(BuildSpanSegments(fixture.frame, {tl, bl, tr, br}, 1, segments), 3);
  EXPECT_EQ(segments.quarter, (std::array<int32_t, 4>{4, 20, 36, 52}));
  EXPECT_EQ(segments.topCode[1], SpanCrossing::TopRight);
  EXPECT_EQ(segments.bottomCode[1], SpanCrossing::Interpolated);
  EXPECT_EQ(segments.bottomCode[2], SpanCrossing::BottomLeft);
  EXPECT_EQ(segments.topCode[2], SpanCrossing::Interpolated);
  const std::vector<int32_t> bottom = Coordinates(segments, false);
  const std::vector<int32_t> top = Coordinates(segments, true);
  EXPECT_NEAR(bottom[1], 1600 * (c - a) / (b - a), 1);     // TL to BL
  EXPECT_NEAR(top[2], 800 + 1600 * (b - c) / (d - c), 1);  // TR to BR
  // Measured along the edge each follows: c on TL..BL, b on TR..BR, halfway in both.
  EXPECT_NEAR(segments.parameter[1], (c - a) / (b - a), 1e-6);
  EXPECT_NEAR(segments.parameter[2], (b - c) / (d - c), 1e-6);
}

TEST_F(SpanSegmentsTest, BreakpointsNeedTwoDistinctCrossings) {
  const ActiveEdge x = Crossing(8, 0, 0);
  SpanSegments segments;
  EXPECT_EQ(BuildSpanSegments(fixture.frame, {x, x, x, x}, 1, segments), 0);
  // Without layers only the points are made.
  const ActiveEdge right = Crossing(24, 0, 0);
  ASSERT_EQ(BuildSpanSegments(fixture.frame, {x, x, right, right}, 0, segments), 1);
  EXPECT_EQ(segments.attributes, nullptr);
  EXPECT_FLOAT_EQ(segments.steps[0].x, 4);
}

}  // namespace
}  // namespace loomcast
