#include "engine/raster/scan_edges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/raster/coverage.h"
#include "engine/shading/light/pixel_lighting.h"

#include "tests/support/raster/scan_fixture.h"

namespace loomcast {
namespace {

using test::ScanFixture;

EdgeVertex At(double x, double y, double depth = 0.5) {
  return {.x = ToFixed16(x), .y = ToFixed16(y), .eyeDepth = depth};
}

class ScanEdges : public testing::Test {
 protected:
  ScanPolygon& NewPolygon() {
    ScanPolygon* polygon = fixture.arena.Take<ScanPolygon>();
    EXPECT_NE(polygon, nullptr);
    return *polygon;
  }
  /// The edges waiting in the bucket of `line`, last filed first.
  std::vector<ScanEdge*> Bucket(int32_t line) {
    std::vector<ScanEdge*> edges;
    for (ScanEdge* e = fixture.frame.edgeBuckets[static_cast<size_t>(line)]; e; e = e->next) {
      edges.push_back(e);
    }
    return edges;
  }

  ScanFixture fixture{64, 16, true};
};

TEST_F(ScanEdges, ActivationSetsSubLinesFractionsAndSlope) {
  // Quarter-pixel units: from (10, 2.25) to (14, 6.75).
  ScanPolygon& polygon = NewPolygon();
  CreateEdge(fixture.frame, polygon, 0, At(14, 6.75), At(10, 2.25));
  ASSERT_EQ(Bucket(0).size(), 1u);
  EXPECT_EQ(polygon.waitingEdges, 1);
  ActivateEdgesOnLine(fixture.frame, 0);
  const ActiveEdge* edge = polygon.activeEdges;
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->subLinesLeft, 4);
  EXPECT_EQ(edge->subLine, 2);
  EXPECT_EQ(edge->startFraction, 0x4000);
  EXPECT_EQ(edge->endFraction, 0xC000);
  EXPECT_EQ(edge->x.value, ToFixed16(10));
  EXPECT_EQ(edge->slope, static_cast<int32_t>(4.0 / 4.5 * 65536));
  EXPECT_EQ(polygon.waitingEdges, 0);
  EXPECT_EQ(fixture.frame.activePolygons, &polygon);
}

TEST_F(ScanEdges, AnEdgeThatCrossesNoCentreStillShapesThePlane) {
  ScanPolygon& polygon = NewPolygon();
  // Both ends in sub-line 3 and below its centre; then both above it.
  CreateEdge(fixture.frame, polygon, 0, At(1, 3.6), At(9, 3.9));
  CreateEdge(fixture.frame, polygon, 0, At(1, 5.1), At(9, 5.4));
  EXPECT_TRUE(Bucket(0).empty());
  EXPECT_TRUE(Bucket(1).empty());
  EXPECT_NE(polygon.newellSums, Vec3{});
  EXPECT_EQ(polygon.planeSampleCount, 2);
  // Across the centre it makes an edge.
  CreateEdge(fixture.frame, polygon, 0, At(1, 6.4), At(9, 6.6));
  EXPECT_EQ(Bucket(1).size(), 1u);

  // On the plain path any edge within one line is skipped.
  ScanFixture plain(64, 16, false);
  ScanPolygon* flat = plain.arena.Take<ScanPolygon>();
  CreateEdge(plain.frame, *flat, 0, At(1, 3), At(9, 3.9));
  EXPECT_EQ(plain.frame.edgeBuckets[3], nullptr);
}

TEST_F(ScanEdges, DepthsOutsideTheRangeTakeItsLimits) {
  ScanPolygon& polygon = NewPolygon();
  CreateEdge(fixture.frame, polygon, 0, At(1, 1, -0.5), At(2, 9, 1.5));
  ASSERT_EQ(Bucket(0).size(), 1u);
  EXPECT_EQ(Bucket(0)[0]->upper.depth, kDepthCodeNear);
  EXPECT_EQ(Bucket(0)[0]->lower.depth, kDepthCodeFar);
}

TEST_F(ScanEdges, SteepEdgesKeepLimitedTermsOfTheirStep) {
  fixture.frame.switches.edgeOptions = kEdgeOptionSteepTerms;
  struct Case {
    double xStep;  // Quarter pixels per sub-line.
    bool steep;
    std::array<int32_t, 2> terms;
  };
  const Case cases[] = {{6.0, true, {ToFixed16(2.25), ToFixed16(0.75)}},
                        {16.0, true, {1024, ToFixed16(2.0)}},
                        {0.5, false, {0, 0}},
                        {-0.5, false, {0, 0}}};
  for (const Case& c : cases) {
    ScanPolygon& polygon = NewPolygon();
    CreateEdge(fixture.frame, polygon, 0, At(10, 0), At(10 + 8 * c.xStep, 8));
    ActivateEdgesOnLine(fixture.frame, 0);
    ASSERT_NE(polygon.activeEdges, nullptr);
    EXPECT_EQ(polygon.activeEdges->steep, c.steep) << c.xStep;
    EXPECT_EQ(polygon.activeEdges->steepTerms, c.terms) << c.xStep;
  }
}

TEST_F(ScanEdges, ActiveEdgesSortByXThenSlopeInArrivalOrder) {
  ScanPolygon& polygon = NewPolygon();
  // Filed last first: the activation takes the bucket in that order.
  CreateEdge(fixture.frame, polygon, 0, At(20.5, 0), At(30, 8));    // x 20, slope +
  CreateEdge(fixture.frame, polygon, 0, At(20.2, 0), At(10, 8));    // x 20, slope -
  CreateEdge(fixture.frame, polygon, 0, At(5, 0), At(5, 8));        // x 5
  CreateEdge(fixture.frame, polygon, 0, At(20.9, 0), At(10.7, 8));  // x 20, the same slope
  ActivateEdgesOnLine(fixture.frame, 0);
  std::vector<Fixed16> xs;
  for (const ActiveEdge* e = polygon.activeEdges; e; e = e->next) xs.push_back(e->x.value);
  EXPECT_EQ(
      xs, (std::vector<Fixed16>{ToFixed16(5), ToFixed16(20.9), ToFixed16(20.2), ToFixed16(20.5)}));
}

TEST_F(ScanEdges, PolygonsAreListedNearestFirst) {
  ScanPolygon& farther = NewPolygon();
  ScanPolygon& nearer = NewPolygon();
  CreateEdge(fixture.frame, farther, 0, At(1, 1, 0.8), At(1, 9, 0.8));
  CreateEdge(fixture.frame, nearer, 0, At(5, 1, 0.2), At(5, 9, 0.2));
  ActivateEdgesOnLine(fixture.frame, 0);
  ASSERT_EQ(fixture.frame.activePolygons, &nearer);
  EXPECT_EQ(nearer.nextActive, &farther);
}

TEST_F(ScanEdges, ManyPolygonsAreListedAsAWalkFromTheHeadWouldListThem) {
  // Hundreds of polygons over several lines, with tied depths, edges that slope in depth and are
  // stepped between lines as the walk steps them, and listed polygons whose edges have ended,
  // against the rule itself: a new polygon goes before the first listed one whose first active
  // edge is at least as deep where it is now, and the statistics count the polygons compared.
  std::vector<ScanPolygon*> model;
  uint32_t comparisons = 0;
  uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  const auto key = [](const ScanPolygon* p) {
    return p->activeEdges ? int32_t{p->activeEdges->depth.Code()} : -1;
  };
  for (int32_t line = 0; line < 4; ++line) {
    const int count = line == 0 ? 300 : 90;
    for (int i = 0; i < count; ++i) {
      ScanPolygon& polygon = NewPolygon();
      const double upper = 0.05 * static_cast<double>(next() % 20);
      const double lower = i % 3 == 0 ? upper : 0.05 * static_cast<double>(next() % 20);
      CreateEdge(fixture.frame, polygon, 0, At(i % 60, line * 4, upper),
                 At(i % 60, line * 4 + 8 + 4 * static_cast<double>(next() % 6), lower));
    }
    std::map<const ScanPolygon*, int32_t> keys;
    for (const ScanPolygon* p : model) keys[p] = key(p);
    for (const ScanEdge* edge : Bucket(line)) {
      auto at = model.begin();
      for (; at != model.end(); ++at) {
        ++comparisons;
        if (keys[*at] >= int32_t{edge->upper.depth}) break;
      }
      model.insert(at, edge->polygon);
      keys[edge->polygon] = edge->upper.depth;
    }
    fixture.frame.statistics = 0;
    ActivateEdgesOnLine(fixture.frame, line);
    EXPECT_EQ(fixture.frame.statistics, comparisons) << "line " << line;
    comparisons = 0;
    std::vector<ScanPolygon*> listed;
    for (ScanPolygon* p = fixture.frame.activePolygons; p; p = p->nextActive) listed.push_back(p);
    ASSERT_EQ(listed, model) << "line " << line;
    // The walk down the line steps every edge's depth; some listed polygons run out of edges
    // while more of theirs wait.
    for (ScanPolygon* p : model) {
      for (ActiveEdge* e = p->activeEdges; e; e = e->next) {
        for (int k = 0; k < 4 && e->subLinesLeft > 0; ++k, --e->subLinesLeft) e->depth.Advance();
      }
    }
    for (size_t i = line; i < model.size(); i += 7) model[i]->activeEdges = nullptr;
  }
}

TEST_F(ScanEdges, ActiveEdgesStepEveryChannelAsTheLinearStepperDoes) {
  // Edges of under one sub-line up to many, ends whose channels wrap when taken << 16, and both
  // shadings, against the stepper applied channel by channel and the slope's own quotient.
  struct Case {
    double upperY, lowerY;  // Quarter pixels.
    double upperX, lowerX;
    std::array<uint16_t, 4> upperColour, lowerColour;
  };
  const Case cases[] = {
      {2.25, 2.75, 10, 11, {0, 0xFFFF, 7, 0x8000}, {0xFFFF, 0, 7, 0x7FFF}},
      {3.0, 4.0, 10, 250, {1, 2, 3, 4}, {0xFFFF, 0xFFFE, 0, 0}},
      {3.5, 4.75, 60, -3000, {255, 0, 255, 0}, {0, 255, 0, 255}},
      {3.0, 3.75, 30000, -30000, {9, 9, 9, 9}, {9, 9, 9, 9}},
      {1.0, 3.0, 0.5, 0.25, {100, 200, 300, 400}, {400, 300, 200, 100}},
      {1.0, 3.0001, -20000, 20000, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0, 0}},
      {0.1, 37.85, 5, 61, {0x1234, 0x4321, 0x8888, 0xFFFF}, {0x4321, 0x1234, 0x7777, 1}},
  };
  const Vector16 upperNormal{-8191, 3, 4000}, lowerNormal{8191, -3, -4000};
  for (const bool smooth : {false, true}) {
    for (const Case& c : cases) {
      ScanPolygon& polygon = NewPolygon();
      if (smooth) {
        polygon.flags.Set(ScanPolygonFlag::PerPixelShading);
        polygon.flags.Set(ScanPolygonFlag::NormalsInterpolated);
      }
      EdgeVertex upper = At(c.upperX, c.upperY, 0.2), lower = At(c.lowerX, c.lowerY, 0.9);
      upper.colour = c.upperColour;
      lower.colour = c.lowerColour;
      upper.normal = upperNormal;
      lower.normal = lowerNormal;
      CreateEdge(fixture.frame, polygon, 0, lower, upper);
      const std::vector<ScanEdge*> filed = Bucket(FixedFloor(upper.y) >> 2);
      ASSERT_EQ(filed.size(), 1u);
      const ScanEdge scan = *filed[0];
      ActivateEdgesOnLine(fixture.frame, FixedFloor(upper.y) >> 2);
      const ActiveEdge* edge = polygon.activeEdges;
      ASSERT_NE(edge, nullptr);

      const double n = (static_cast<double>(scan.lower.y) - scan.upper.y) / 65536;
      const auto step = [&](int32_t from, int32_t to) { return SetupLinearStep(from, to, n).step; };
      const auto whole = [&](int32_t from, int32_t to) {
        return FixedStepper{IntToFixed16(from), step(IntToFixed16(from), IntToFixed16(to))};
      };
      const std::string label = (smooth ? "smooth " : "flat ") + std::to_string(c.lowerY);
      EXPECT_EQ(edge->x.value, scan.upper.x) << label;
      EXPECT_EQ(edge->x.step, step(scan.upper.x, scan.lower.x)) << label;
      EXPECT_EQ(edge->slope,
                Truncate<int32_t>((static_cast<double>(scan.lower.x) - scan.upper.x) /
                                  (static_cast<double>(scan.lower.y) - scan.upper.y) * 65536.0))
          << label;
      EXPECT_EQ(edge->depth.value, DepthCodeToFixed(scan.upper.depth)) << label;
      EXPECT_EQ(edge->depth.step, step(0, static_cast<int32_t>(DepthCodeToFixed(scan.lower.depth) -
                                                               DepthCodeToFixed(scan.upper.depth))))
          << label;
      for (size_t i = 0; i < 4; ++i) {
        // Smooth polygons step three colour channels.
        const FixedStepper expected =
            smooth && i == 3 ? FixedStepper{} : whole(c.upperColour[i], c.lowerColour[i]);
        EXPECT_EQ(edge->colour[i].value, expected.value) << label << " channel " << i;
        EXPECT_EQ(edge->colour[i].step, expected.step) << label << " channel " << i;
      }
      if (smooth) {
        EXPECT_EQ(edge->normal[0].step, whole(upperNormal.x, lowerNormal.x).step) << label;
        EXPECT_EQ(edge->normal[2].value, IntToFixed16(upperNormal.z)) << label;
        EXPECT_EQ(edge->normal[2].step, whole(upperNormal.z, lowerNormal.z).step) << label;
      }
    }
  }
}

TEST_F(ScanEdges, TheSixteenthPlaneSampleIsTheLastKept) {
  ScanPolygon& polygon = NewPolygon();
  for (int i = 0; i < 20; ++i) CreateEdge(fixture.frame, polygon, 0, At(i, 0), At(i, 8));
  EXPECT_EQ(polygon.planeSampleCount, kMaxPlaneSamples);
  EXPECT_EQ(polygon.planeSamples[15].x, 15);
}

}  // namespace
}  // namespace loomcast

namespace loomcast {
namespace {

TEST(EdgeWalk, KeepsTheEyePointThatProjectsOntoTheEdge) {
  // A perspective frame: pixel = centre + scale x (eye / z). After each line's walk the edge's
  // eye point must project onto the line the walk reached.
  test::ScanFixture fixture(64, 32, true);
  ScanlineFrame& frame = fixture.frame;
  const double nearZ = 1, farZ = 20;
  frame.depth = {.nearDepth = -1 / nearZ,
                 .farDepth = -1 / farZ,
                 .depthScale = 2 * (1 / nearZ - 1 / farZ) * 1.000015259254738,
                 .perspective = true};
  frame.quarter = {.centreX = 32, .centreY = 16, .scaleX = 40, .scaleY = 40};
  frame.switches.eyePositionsNeeded = true;

  const Vec3d upper{-0.5, -0.35, 2}, lower{0.6, 0.3, 9};
  const auto project = [&](Vec3d p) {
    return EdgeVertex{.x = ToFixed16(4 * (32 + 40 * p.x / p.z)),
                      .y = ToFixed16(4 * (16 + 40 * p.y / p.z)),
                      .eyeDepth = p.z};
  };
  ScanPolygon* polygon = fixture.arena.Take<ScanPolygon>();
  polygon->flags.Set(ScanPolygonFlag::PerPixelShading);
  polygon->planeNormal = {0, 0, -1};
  CreateEdge(frame, *polygon, 0, project(upper), project(lower));
  const Fixed16 startY = project(upper).y, endY = project(lower).y;
  int checked = 0;
  for (int32_t line = 0; line < 32; ++line) {
    frame.currentLine = line;
    ActivateEdgesOnLine(frame, line);
    const ActiveEdge* edge = polygon->activeEdges;
    if (!edge) continue;
    (void)ScanActivePolygons(frame);
    // The scan gives the polygon back once its last edge has run out.
    if (!frame.activePolygons || !polygon->activeEdges) break;
    // Where the walk left the edge, in pixels, and where its eye point projects.
    const double reached = std::min(4.0 * (line + 1), FromFixed16(endY)) / 4;
    ASSERT_GT(reached, FromFixed16(startY) / 4);
    const Vec3 eye = polygon->activeEdges->eyeStart;
    EXPECT_NEAR(16 + 40 * eye.y / eye.z, reached, 0.02) << line;
    EXPECT_NEAR(FromFixed16(polygon->activeEdges->x.value) / 4, 32 + 40 * eye.x / eye.z, 0.05)
        << line;
    ++checked;
  }
  EXPECT_GE(checked, 6);
}

}  // namespace
}  // namespace loomcast

namespace loomcast {
namespace {

TEST(ScreenToEye, GivesProjectionUnitsThatTheLightingScales) {
  // The edges' eye points stay in the units of the quarter projection, so that x / z is the
  // screen offset over the scale, as the span segments take it; the lighting scales them into
  // view space, where they equal the points that the pixel lighting takes back from a pixel.
  for (const bool perspective : {true, false}) {
    test::ScanFixture fixture(64, 32, true);
    ScanlineFrame& frame = fixture.frame;
    frame.depth = perspective ? DepthMapping{.nearDepth = -2, .farDepth = -0.5, .perspective = true}
                              : DepthMapping{.nearDepth = 0.5, .farDepth = 2};
    frame.quarter = {.centreX = 32, .centreY = 16, .scaleX = 40, .scaleY = 30};
    frame.lighting = {.factorX = 200, .factorY = 150, .factorZ = 600, .distance = 600};
    for (const PixelRecord pixel :
         {PixelRecord{3, 7, 0x4000}, PixelRecord{40, 30, 0x7ABC}, PixelRecord{63, 0, 0xBFFF}}) {
      const Vec3 unscaled = ScreenToEye(frame, IntToFixed16(pixel.x), IntToFixed16(pixel.y),
                                        DepthCodeToFixed(pixel.depth));
      const double along = perspective ? unscaled.z : 1;
      EXPECT_NEAR(unscaled.x / along, (pixel.x - 32) / 40.0, 1e-5);
      EXPECT_NEAR(unscaled.y / along, (pixel.y - 16) / 30.0, 1e-5);
      const Vec3 scaled = ScaleEyeVector(frame, unscaled), taken = ScreenToEye16(frame, pixel);
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(scaled[c], taken[c], 1e-4 * std::max(1.0f, std::abs(taken[c]))) << c;
      }
    }
  }
}

TEST(EdgeAttributes, BecomeValuesAndDeltasByTheirLayersKind) {
  // One layer of each kind; the ends carry s = 100 / 900, t = 50 / 250 and w = 7 / 15.
  test::ScanFixture fixture(64, 16, true);
  SpanRecord boxed{.texelMinS = 20, .texelMinT = 10, .shiftS = 2, .shiftT = 1};
  SpanRecord three{.flags = LayerFlag::ThreeCoordinates};
  SpanRecord reflected{.flags = LayerFlag::ReflectionMapped};
  SpanRecord perLine{.flags = LayerFlag::ScreenProjected};
  const std::array<const SpanRecord*, 4> layers = {&boxed, &three, &reflected, &perLine};
  const auto coordinates = [&](int32_t s, int32_t t, int32_t w) {
    AttributeRecord* head = nullptr;
    for (size_t i = layers.size(); i-- > 0;) {
      AttributeRecord* r = fixture.arena.Take<AttributeRecord>();
      *r = {.next = head,
            .s = {.value = s},
            .t = {.value = t},
            .w = {.value = w},
            .layer = layers[i]};
      head = r;
    }
    return head;
  };
  ScanPolygon* polygon = fixture.arena.Take<ScanPolygon>();
  polygon->layerCount = 4;
  EdgeVertex upper = At(10, 0), lower = At(20, 8);  // 8 sub-lines: 2 lines
  upper.attributes = coordinates(100, 50, 7);
  lower.attributes = coordinates(900, 250, 15);
  CreateEdge(fixture.frame, *polygon, 4, upper, lower);
  ActivateEdgesOnLine(fixture.frame, 0);
  ASSERT_NE(polygon->activeEdges, nullptr);
  const AttributeRecord* r = polygon->activeEdges->attributes;

  // From the texel box's origin, shifted; no third coordinate.
  EXPECT_EQ(r->s.value, (100 - 20) << 2);
  EXPECT_EQ(r->s.delta, (900 - 100) << 2);
  EXPECT_EQ(r->s.start, r->s.value);
  EXPECT_EQ(r->t.delta, (250 - 50) << 1);
  EXPECT_EQ(r->w.value, 0);
  r = r->next;
  // Raw, with the third coordinate.
  EXPECT_EQ(r->s.value, 100);
  EXPECT_EQ(r->s.delta, 800);
  EXPECT_EQ(r->w.delta, 8);
  r = r->next;
  // Reflection-mapped layers take their coordinates elsewhere.
  EXPECT_EQ(r->s.value, 0);
  EXPECT_EQ(r->s.delta, 0);
  r = r->next;
  // Stepped per line: the delta over the edge's two lines.
  EXPECT_EQ(r->s.delta, 800 / 2);
  EXPECT_EQ(r->t.delta, 200 / 2);
}

}  // namespace
}  // namespace loomcast
