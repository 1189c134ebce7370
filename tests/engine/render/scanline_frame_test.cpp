// The frame loop and the polygon pipeline, with a rasteriser that records what it is given: objects
// are rendered when the scan reaches them, their edges are where the camera's projection puts
// them, and a frame that stops or runs out of memory gives everything back.

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_registry.h"
#include "engine/render/frame/scanline_frame.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/fog.h"
#include "engine/shading/frame_output.h"
#include "engine/shading/frame_settings.h"
#include "engine/shading/frame_tables.h"
#include "engine/shading/light/light_falloff.h"
#include "engine/shading/texture/material_picture.h"
#include "engine/shading/texture/mip_pyramid.h"
#include "engine/shading/vector16.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/scene/scene_fixture.h"
#include "tests/support/scene/test_mesh.h"
#include "tests/support/shading/line_target.h"

namespace loomcast {
namespace {

constexpr int kWidth = 64, kHeight = 48;

struct RecordedEdge {
  ScanPolygon* polygon;
  EdgeVertex current;  ///< As the rasteriser takes its ends.
  EdgeVertex previous;
  int32_t line;  ///< Being scanned when the edge was made.
};

class RecordingConverter final : public ScanConverter {
 public:
  void CreateEdge(ScanlineFrame& frame, ScanPolygon& polygon, const ScreenCorner& current,
                  const ScreenCorner& previous) override {
    EdgeVertex a, b;
    SetEdgeEnd(a, current);
    SetEdgeEnd(b, previous);
    Record(frame, polygon, a, b);
  }
  void CreateOutlineEdges(ScanlineFrame& frame, ScanPolygon& polygon,
                          std::span<const EdgeVertex> ends, size_t first) override {
    ForEachOutlineEdge(
        ends, first, [&] { return frame.OutOfMemory(); },
        [&](const EdgeVertex& current, const EdgeVertex& previous) {
          Record(frame, polygon, current, previous);
        });
  }
  void Record(ScanlineFrame& frame, ScanPolygon& polygon, const EdgeVertex& current,
              const EdgeVertex& previous) {
    ++polygon.edgeCount;
    edges.push_back({&polygon, current, previous, frame.currentLine});
    // The screen plane's sums, over x, y and the depth code, as the rasteriser keeps them.
    const double xa = FromFixed16(current.x), ya = FromFixed16(current.y);
    const double xb = FromFixed16(previous.x), yb = FromFixed16(previous.y);
    const double za = frame.depth.Code(current.eyeDepth);
    const double zb = frame.depth.Code(previous.eyeDepth);
    polygon.newellSums +=
        MakeVec3((za + zb) * (ya - yb), (za - zb) * (xa + xb), (xa - xb) * (ya + yb));
    if (polygon.planeSampleCount < kMaxPlaneSamples) {
      polygon.planeSamples[polygon.planeSampleCount++] = {
          static_cast<float>(xa), static_cast<float>(ya), static_cast<float>(za)};
    }
    // It stands for a polygon whose edges are active from here on.
    frame.activePolygons = &polygon;
  }
  void ActivateEdgesOnLine(ScanlineFrame&, int32_t) override {}
  RenderResult ScanActivePolygons(ScanlineFrame& frame) override { return Scan(frame); }
  void ResolveFragmentsOnLine(ScanlineFrame&) override {}
  void ActivatePlainEdgesOnLine(ScanlineFrame&, int32_t) override {}
  void StepEdgesPlainPath(ScanlineFrame& frame) override { (void)Scan(frame); }
  void SaveSupersampleRow(ScanlineFrame& frame, int32_t first, int32_t last) override {
    saved.push_back({frame.currentLine, first, last});
  }
  /// Averages each 2x2 block of the line with itself, which leaves a plain background as it is.
  void DownsampleRow2x2(ScanlineFrame& frame, int32_t first, int32_t last) override {
    averaged.push_back({frame.currentLine, first, last});
    for (int32_t x = first & ~1; x <= (last | 1); x += 2) {
      frame.lines.colour[static_cast<size_t>(x / 2)] = frame.lines.colour[static_cast<size_t>(x)];
    }
  }

  RenderResult Scan(ScanlineFrame& frame) {
    ++linesScanned;
    if (frame.currentLine == abortAtLine) EngineStopFlag::Raise();
    return RenderResult::Done;
  }

  struct Row {
    int32_t line, first, last;
  };
  std::vector<Row> saved;
  std::vector<Row> averaged;
  std::vector<RecordedEdge> edges;
  int linesScanned = 0;
  int32_t abortAtLine = -1;
};

class ScanlineFrameTest : public SceneTest {
 protected:
  /// The eye at the origin looking along -z of the world; view space mirrors z, so that depths
  /// grow away from the eye. The window is 2 x 2 at distance 1.
  void Prepare(bool aBuffer) {
    ReleaseFrameTables(frame);
    ASSERT_TRUE(AllocFrameTables(frame, {.objects = static_cast<size_t>(ObjectCount()),
                                         .materials = 1,
                                         .lights = static_cast<size_t>(LightCount())}));
    frame.view = {};
    frame.view.worldToView = Matrix4::Scaling({1, 1, -1});
    frame.view.perspective = true;
    frame.view.lens = 1;
    frame.view.projectionDistance = 1;
    const double units = aBuffer ? 4 : 1;
    frame.view.screen = {.centreX = kWidth / 2.0 * units,
                         .centreY = kHeight / 2.0 * units,
                         .scaleX = kWidth / 2.0 * units,
                         .scaleY = kHeight / 2.0 * units,
                         .scaleZ = 1,
                         .subpixelShift = aBuffer ? 2 : 0};
    frame.view.viewport = {0, 0, kWidth - 1, kHeight - 1};
    frame.renderRect = frame.view.viewport;
    // The switches come from the scene's settings, as every frame's do.
    ApplyFrameSettings(frame, RenderSettings(), {.aBuffer = aBuffer});
    frame.depth = {.nearDepth = -1 / 5.0, .farDepth = -1 / 20.0};
    target.AttachTo(frame);
    frame.output.background = PackLinePixel(10, 20, 30, 0xFF);
    converter.edges.clear();
    converter.linesScanned = 0;
  }

  static constexpr double kHalfWidth = 200, kHalfHeight = 150, kDistance = 600;

  /// An A-buffer frame whose window is 400 x 300 at distance 600, and depths 300..900 in the
  /// scaled depth of the depth codes (view z / distance).
  void PrepareDistantCamera(bool perspective) {
    Prepare(true);
    frame.view.perspective = perspective;
    frame.view.projectionDistance = kDistance;
    frame.view.windowXMin = -kHalfWidth;
    frame.view.windowXMax = kHalfWidth;
    frame.view.windowYMin = -kHalfHeight;
    frame.view.windowYMax = kHalfHeight;
    frame.depth = perspective
                      ? DepthMapping{.nearDepth = -kDistance / 300,
                                     .farDepth = -kDistance / 900,
                                     .perspective = true}
                      : DepthMapping{.nearDepth = 300 / kDistance, .farDepth = 900 / kDistance};
  }

  void Schedule(ObjectId object, int16_t first, uint32_t entry) {
    frame.objectLines[object.Index()] = {first, kHeight - 1, first, kHeight - 1};
    ASSERT_TRUE(frame.objectBuckets[static_cast<size_t>(first)].Push(arena, entry));
  }

  RenderResult Render() { return RenderScanlineFrame(frame, converter, {}); }

  /// The pixel of line `line`, counted from the bottom.
  Pixel At(int x, int line) { return target.AtLine(x, line); }

  void TearDown() override {
    ReleaseFrameTables(frame);
    EngineStopFlag::Clear();
    SceneTest::TearDown();
  }

  FrameArena arena;
  ScanlineFrame frame{arena};
  LineTarget target{kWidth, kHeight};
  RecordingConverter converter;
};

/// A triangle at depth 10, its corners at x = -4, 4, 0 and y = -2, -2, 3.
ObjectId AddTriangle() { return AddMesh({{-4, -2, -10}, {4, -2, -10}, {0, 3, -10}}, {{0, 1, 2}}); }

TEST_F(ScanlineFrameTest, AnEmptySceneIsBackgroundOnEveryLine) {
  Prepare(true);
  EXPECT_EQ(Render(), RenderResult::Done);
  for (int y : {0, 17, kHeight - 1}) {
    for (int x : {0, 40, kWidth - 1}) EXPECT_EQ(At(x, y), (Pixel{30, 20, 10, 0})) << x << " " << y;
  }
  EXPECT_EQ(converter.linesScanned, 0);
}

TEST_F(ScanlineFrameTest, EdgesLieWhereTheProjectionPutsTheCorners) {
  const ObjectId triangle = AddTriangle();
  for (bool aBuffer : {false, true}) {
    Prepare(aBuffer);
    converter.edges.clear();
    Schedule(triangle, 3, triangle.Index());
    EXPECT_EQ(Render(), RenderResult::Done);
    ASSERT_EQ(converter.edges.size(), 3u) << aBuffer;
    // Pixels: x = 32 + 32 x / z, y = 24 + 24 y / z; quarter pixels on the A-buffer path, and
    // rounded to pixel centres on the plain path.
    const double units = aBuffer ? 4 : 1;
    std::vector<std::pair<double, double>> corners;
    for (const RecordedEdge& edge : converter.edges) {
      EXPECT_EQ(edge.line, 3);
      EXPECT_NEAR(edge.current.eyeDepth, 10, 1e-5);
      corners.push_back({FromFixed16(edge.current.x), FromFixed16(edge.current.y)});
    }
    const auto at = [&](double x, double y) {
      const double sx = (32 + 32 * x / 10) * units, sy = (24 + 24 * y / 10) * units;
      return aBuffer ? std::pair{sx, sy} : std::pair{std::floor(sx + 0.5), std::floor(sy + 0.5)};
    };
    using testing::DoubleNear;
    using testing::Pair;
    EXPECT_THAT(corners,
                testing::UnorderedElementsAre(
                    Pair(DoubleNear(at(-4, -2).first, 1e-3), DoubleNear(at(-4, -2).second, 1e-3)),
                    Pair(DoubleNear(at(4, -2).first, 1e-3), DoubleNear(at(4, -2).second, 1e-3)),
                    Pair(DoubleNear(at(0, 3).first, 1e-3), DoubleNear(at(0, 3).second, 1e-3))));
    EXPECT_GT(converter.linesScanned, 0);
  }
}

TEST_F(ScanlineFrameTest, PixelsComeBackToTheViewSpacePointsTheyShow) {
  // A camera whose window is 400 x 300 at distance 600: a view-space point projects to the screen
  // through scaled clip space (x / half width, y / half height, z / distance), and its pixel and
  // depth code must come back to the same view-space point, where the frame's lights are.
  for (const bool perspective : {true, false}) {
    PrepareDistantCamera(perspective);
    ASSERT_EQ(Render(), RenderResult::Done);
    for (const Vec3d p : {Vec3d{-150, 90, 420}, Vec3d{60, -40, 610}, Vec3d{5, 100, 880}}) {
      const double zs = p.z / kDistance;
      const double xs = p.x / kHalfWidth / (perspective ? zs : 1);
      const double ys = p.y / kHalfHeight / (perspective ? zs : 1);
      // Whole pixels on the screen mapping of lines (y up), which the test takes as its own.
      const double x = kWidth / 2.0 + kWidth / 2.0 * xs, y = kHeight / 2.0 + kHeight / 2.0 * ys;
      const PixelRecord pixel{static_cast<int16_t>(std::lround(x)),
                              static_cast<int16_t>(std::lround(y)), frame.depth.Code(zs)};
      // The pixel's own view-space point lies on the ray through the rounded pixel.
      const double px = perspective ? (pixel.x - kWidth / 2.0) / (kWidth / 2.0) * kHalfWidth * zs
                                    : (pixel.x - kWidth / 2.0) / (kWidth / 2.0) * kHalfWidth;
      const double py = perspective ? (pixel.y - kHeight / 2.0) / (kHeight / 2.0) * kHalfHeight * zs
                                    : (pixel.y - kHeight / 2.0) / (kHeight / 2.0) * kHalfHeight;
      // Within the depth codes' resolution over the widened depth range.
      const double tolerance = 5e-4 * p.z;
      const Vec3 eye = ScreenToEye16(frame, pixel);
      EXPECT_NEAR(eye.z, p.z, tolerance) << perspective << " " << p.z;
      EXPECT_NEAR(eye.x, px, tolerance) << perspective << " " << p.z;
      EXPECT_NEAR(eye.y, py, tolerance) << perspective << " " << p.z;
    }
  }
}

TEST_F(ScanlineFrameTest, FogBeginsAtItsDistanceFromTheEye) {
  // Fog that steps to half at view depth 500.
  RenderSettings().fog = {.enabled = true, .start = 500, .end = 500, .density = 0.5};
  for (const bool perspective : {true, false}) {
    PrepareDistantCamera(perspective);
    ASSERT_EQ(Render(), RenderResult::Done);
    const auto fogAt = [&](double viewZ) {
      return frame.fog.FactorAt(FogDepth(frame.depth.Code(viewZ / kDistance)));
    };
    EXPECT_EQ(fogAt(490), 0u) << perspective;
    EXPECT_EQ(fogAt(510), 32768u) << perspective;
  }
}

TEST_F(ScanlineFrameTest, ShadowsAreActiveWhenTheSceneAsksForThemWithoutACastingLight) {
  // No light casts a shadow here: the scene's option alone decides, whatever its shadow switch.
  for (const bool prepared : {true, false}) {
    for (const bool enabled : {true, false}) {
      RenderSettings().shadows.alwaysPrepared = prepared;
      RenderSettings().shadows.enabled = enabled;
      Prepare(true);
      ASSERT_EQ(Render(), RenderResult::Done);
      EXPECT_EQ(frame.switches.shadowsActive, prepared) << enabled;
    }
  }
}

// Frames share the soft-edge values of the last spread while no other frame holds them; a frame
// nested inside one that holds them (a mirror or environment picture) builds its own and leaves
// the outer's alone.
TEST_F(ScanlineFrameTest, FramesBorrowTheKeptSoftEdgeTableAndANestedFrameBuildsItsOwn) {
  const auto expectValues = [](const SoftEdgeTable& table, int spread) {
    for (int a = -255; a <= 255; a += 17) {
      ASSERT_EQ(table.Lookup(a), SoftEdgeValue(spread, a)) << spread << " " << a;
    }
  };
  SoftEdgeCache cache;
  frame.softEdgeCache = &cache;
  const ScopeGuard forget([&] { frame.softEdgeCache = nullptr; });
  // The second frame of a spread finds it kept; a new spread builds it again.
  for (const int spread : {20, 20, 45}) {
    Prepare(true);
    RenderSettings().softEdgeSpread = static_cast<int16_t>(spread);
    ASSERT_EQ(Render(), RenderResult::Done);
    expectValues(frame.softEdge, spread);
  }
  {
    // The frame read the kept values, and gave them back: building them for another spread
    // shows through the last frame's table.
    const std::optional<SoftEdgeTable> next = cache.Lend(10);
    ASSERT_TRUE(next);
    expectValues(frame.softEdge, 10);
    cache.Return();
  }

  const std::optional<SoftEdgeTable> outer = cache.Lend(45);
  ASSERT_TRUE(outer);
  Prepare(true);
  RenderSettings().softEdgeSpread = 30;
  ASSERT_EQ(Render(), RenderResult::Done);
  expectValues(frame.softEdge, 30);
  expectValues(*outer, 45);
  // Still the outer frame's until it gives them back.
  EXPECT_FALSE(cache.Lend(30));
  cache.Return();
}

TEST_F(ScanlineFrameTest, GroupsAreOpenedWhenTheScanReachesThem) {
  const ObjectId near = AddTriangle();
  const ObjectId group = AddGroup({near});
  Prepare(true);
  frame.objectLines[group.Index()] = {0, -1, 2, kHeight - 1};
  frame.objectLines[near.Index()] = {9, kHeight - 1, 9, kHeight - 1};
  ASSERT_TRUE(frame.objectBuckets[2].Push(arena, group.Index() | kSubtreeEntry));
  EXPECT_EQ(Render(), RenderResult::Done);
  ASSERT_EQ(converter.edges.size(), 3u);
  EXPECT_EQ(converter.edges[0].line, 9);
}

TEST_F(ScanlineFrameTest, AnObjectOutsideTheViewMakesNoPolygon) {
  const ObjectId behind = AddMesh({{-4, -2, 10}, {4, -2, 10}, {0, 3, 10}}, {{0, 1, 2}});
  const ObjectId aside = AddMesh({{40, -2, -10}, {48, -2, -10}, {44, 3, -10}}, {{0, 1, 2}});
  Prepare(true);
  Schedule(behind, 0, behind.Index());
  Schedule(aside, 0, aside.Index());
  EXPECT_EQ(Render(), RenderResult::Done);
  EXPECT_TRUE(converter.edges.empty());
}

TEST_F(ScanlineFrameTest, AnAbortEndsTheLoopAndLeavesTheLinesBelow) {
  const ObjectId triangle = AddTriangle();
  const Pixel old{1, 2, 3, 4};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) target.Set(x, y, old);
  }
  Prepare(true);
  Schedule(triangle, 0, triangle.Index());
  converter.abortAtLine = 9;
  EXPECT_EQ(Render(), RenderResult::Done);
  EXPECT_TRUE(EngineStopFlag::IsRaised());
  EXPECT_EQ(At(5, 9), (Pixel{30, 20, 10, 0}));
  EXPECT_EQ(At(5, 10), old);
  EXPECT_EQ(converter.linesScanned, 10);
}

TEST_F(ScanlineFrameTest, SupersampledLinesAreWrittenOncePerPair) {
  const ObjectId triangle = AddTriangle();
  Prepare(true);
  // The frame control doubles the render rectangle and the screen mapping.
  frame.supersample.active = true;
  frame.renderRect = {0, 0, 2 * (kWidth / 2) - 1, 2 * (kHeight / 2) - 1};
  Schedule(triangle, 20, triangle.Index());
  const Pixel old{1, 2, 3, 4};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) target.Set(x, y, old);
  }
  EXPECT_EQ(Render(), RenderResult::Done);
  // Lines 0..47 make output lines 0..23 of half the width; the rest of the target stays.
  EXPECT_EQ(At(0, 0), (Pixel{30, 20, 10, 0}));
  EXPECT_EQ(At(kWidth / 2 - 1, kHeight / 2 - 1), (Pixel{30, 20, 10, 0}));
  EXPECT_EQ(At(kWidth / 2, 0), old);
  EXPECT_EQ(At(0, kHeight / 2), old);
  // From line 20 on every even line is kept and every odd line averaged with it.
  ASSERT_FALSE(converter.saved.empty());
  EXPECT_EQ(converter.saved.front().line, 20);
  EXPECT_EQ(converter.averaged.front().line, 21);
  EXPECT_EQ(converter.saved.size(), converter.averaged.size());
}

TEST_F(ScanlineFrameTest, AFrameOf8192PixelsFitsAndOneMoreFailsBeforeAnyLine) {
  Prepare(true);
  LineTarget wide(kMaxLineWidth, 2);
  wide.AttachTo(frame);
  frame.renderRect = {0, 0, kMaxLineWidth - 1, 1};
  EXPECT_EQ(Render(), RenderResult::Done);
  EXPECT_EQ(wide.AtLine(kMaxLineWidth - 1, 1), (Pixel{30, 20, 10, 0}));

  frame.renderRect = {0, 0, kMaxLineWidth, 1};
  EXPECT_EQ(Render(), RenderResult::SetupFailed);
  EXPECT_EQ(converter.linesScanned, 0);
}

TEST_F(ScanlineFrameTest, EveryFailedAllocationIsReportedAndGivesEverythingBack) {
  const ObjectId triangle = AddTriangle();
  ASSERT_TRUE(CreateLight({}));
  struct Outcome {
    bool failed;
    size_t edges;
  };
  const auto frameOnce = [&] {
    ReleaseFrameTables(frame);
    converter.edges.clear();
    if (!AllocFrameTables(frame, {.objects = static_cast<size_t>(ObjectCount()),
                                  .materials = 1,
                                  .lights = static_cast<size_t>(LightCount())})) {
      return Outcome{true, 0};
    }
    frame.view.viewport = {0, 0, kWidth - 1, kHeight - 1};
    frame.renderRect = frame.view.viewport;
    frame.objectLines[triangle.Index()] = {0, kHeight - 1, 0, kHeight - 1};
    if (!frame.objectBuckets[0].Push(arena, triangle.Index())) return Outcome{true, 0};
    const RenderResult result = Render();
    return Outcome{result != RenderResult::Done || frame.OutOfMemory(), converter.edges.size()};
  };
  Prepare(true);
  const int failures = FailEachAllocation([] {}, frameOnce,
                                          [&](const Outcome& outcome) {
                                            // Or it did without a table that only saves time, and
                                            // is whole.
                                            EXPECT_TRUE(outcome.failed || outcome.edges == 3);
                                            ReleaseFrameTables(frame);
                                            EXPECT_EQ(arena.BytesHeld(), 0u);
                                            EXPECT_EQ(arena.BlockCount(), 0u);
                                          });
  EXPECT_GT(failures, 3);
  // The next frame is whole.
  Prepare(true);
  Schedule(triangle, 0, triangle.Index());
  EXPECT_EQ(Render(), RenderResult::Done);
  EXPECT_EQ(converter.edges.size(), 3u);
}

TEST_F(ScanlineFrameTest, PointLightsAreListedByTypeWhateverTheirEntry) {
  const ObjectId triangle = AddTriangle();
  GetSceneObject(triangle).shadingMode = ShadingMode::PerPixel;
  GetSceneObject(kAmbientObject).flags.Clear(ObjectFlag::Visible);
  const ObjectId bulb = CreateLight({.localPosition = {0, 0, 0}});
  ASSERT_TRUE(bulb);
  RenderSettings().perPixelPointLights = false;
  Prepare(true);
  Schedule(triangle, 0, triangle.Index());
  EXPECT_EQ(Render(), RenderResult::Done);
  ASSERT_EQ(frame.lights.size(), 1u);
  EXPECT_EQ(frame.lights[0].type, RenderLightType::Point);
  ASSERT_FALSE(converter.edges.empty());
  const PointLightDirection* list = converter.edges[0].polygon->pointLights;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->next, nullptr);
  EXPECT_TRUE(converter.edges[0].polygon->flags.Has(ScanPolygonFlag::PerPixelShading));
}

}  // namespace
}  // namespace loomcast

namespace loomcast {
namespace {

class PolygonPathTest : public ScanlineFrameTest {
 protected:
  /// The polygons that reached the rasteriser, with their edges.
  std::map<ScanPolygon*, std::vector<RecordedEdge>> Polygons() const {
    std::map<ScanPolygon*, std::vector<RecordedEdge>> polygons;
    for (const RecordedEdge& edge : converter.edges) polygons[edge.polygon].push_back(edge);
    return polygons;
  }
};

TEST_F(PolygonPathTest, CulledFacesMakeNoPolygonAndHolesJoinTheirFace) {
  // A box seen from the front: with culling only the faces toward the eye are drawn.
  const ObjectId box = AddBox({{-3, -3, -18}, {3, 3, -12}});
  GetSceneObject(box).flags.Set(ObjectFlag::CullBackFaces);
  for (bool cull : {false, true}) {
    RenderSettings().cullBackFaces = cull;
    Prepare(false);
    Schedule(box, 0, box.Index());
    EXPECT_EQ(Render(), RenderResult::Done);
    // Seen from the eye on its axis, the box shows its front face; its four sides are edge-on
    // lines of the screen, which the plain path keeps as polygons too.
    const auto polygons = Polygons();
    const auto allAtDepth = [](const std::vector<RecordedEdge>& edges, double z) {
      return std::ranges::all_of(
          edges, [z](const RecordedEdge& e) { return std::abs(e.current.eyeDepth - z) < 1e-3; });
    };
    const auto faces = [&](double z) {
      return std::ranges::count_if(polygons,
                                   [&](const auto& p) { return allAtDepth(p.second, z); });
    };
    EXPECT_EQ(faces(12), 1) << cull;
    EXPECT_EQ(faces(18), cull ? 0 : 1) << cull;
    if (!cull) {
      EXPECT_EQ(polygons.size(), 6u);
    }
  }

  // A square with a square hole: one polygon of eight edges, four of them the hole's.
  const ObjectId frameMesh = AddMesh({{-4, -4, -10},
                                      {4, -4, -10},
                                      {4, 4, -10},
                                      {-4, 4, -10},
                                      {-2, -2, -10},
                                      {-2, 2, -10},
                                      {2, 2, -10},
                                      {2, -2, -10}},
                                     {{0, 1, 2, 3}, {4, 5, 6, 7}});
  EditModelPolygons(GetSceneObject(frameMesh).Model())[1].flags.Set(PolygonFlag::FurtherContour);
  Prepare(true);
  Schedule(frameMesh, 0, frameMesh.Index());
  EXPECT_EQ(Render(), RenderResult::Done);
  const auto polygons = Polygons();
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_EQ(polygons.begin()->second.size(), 8u);
  EXPECT_TRUE(polygons.begin()->first->contourIsHole);
}

TEST_F(PolygonPathTest, PerPixelFacesCarryTheirNormalsPacked) {
  const ObjectId quad =
      AddMesh({{-4, -4, -10}, {4, -4, -10}, {4, 4, -10}, {-4, 4, -10}}, {{0, 1, 2, 3}});
  GetSceneObject(quad).shadingMode = ShadingMode::PerPixel;
  Prepare(true);
  Schedule(quad, 0, quad.Index());
  EXPECT_EQ(Render(), RenderResult::Done);
  ASSERT_EQ(converter.edges.size(), 4u);
  const ScanPolygon& polygon = *converter.edges[0].polygon;
  EXPECT_TRUE(polygon.flags.Has(ScanPolygonFlag::PerPixelShading));
  // The face's normal is along z, whichever way it points; each corner holds 8191 n + 0x1FFF.
  EXPECT_NEAR(std::abs(polygon.faceNormal.z), 1, 1e-5);
  for (const RecordedEdge& edge : converter.edges) {
    EXPECT_EQ(edge.current.colour[0], 0x1FFF);
    EXPECT_EQ(edge.current.colour[1], 0x1FFF);
    EXPECT_NEAR(std::abs(int{edge.current.colour[2]} - 0x1FFF), 8191, 1);
  }
  // The object's centre, in view space.
  EXPECT_NEAR(polygon.centre.z, 10, 1e-4);
}

TEST_F(PolygonPathTest, AFaceTurnedAwayIsMarkedSoThatItsNormalsAreTurnedBack) {
  const ObjectId quad =
      AddMesh({{-4, -4, -10}, {4, -4, -10}, {4, 4, -10}, {-4, 4, -10}}, {{0, 1, 2, 3}});
  GetSceneObject(quad).shadingMode = ShadingMode::PerPixel;
  std::vector<bool> reversed;
  for (bool flip : {false, true}) {
    GetSceneObject(quad).flags.Set(ObjectFlag::FlipFaces, flip);
    Prepare(true);
    Schedule(quad, 0, quad.Index());
    EXPECT_EQ(Render(), RenderResult::Done);
    ASSERT_FALSE(converter.edges.empty());
    reversed.push_back(converter.edges[0].polygon->flags.Has(ScanPolygonFlag::NormalReversed));
  }
  EXPECT_NE(reversed[0], reversed[1]);
}

TEST_F(PolygonPathTest, TheDepthSlopesAreThoseOfTheFacesScreenPlane) {
  // An orthographic view, so that depth codes are linear across the screen.
  const ObjectId slope =
      AddMesh({{-4, -4, -10}, {4, -4, -14}, {4, 4, -16}, {-4, 4, -12}}, {{0, 1, 2, 3}});
  Prepare(true);
  frame.view.perspective = false;
  frame.view.screen.scaleX = frame.view.screen.scaleY = 4 * 3;  // Three pixels a unit.
  frame.depth = {.nearDepth = 5, .farDepth = 25};
  Schedule(slope, 0, slope.Index());
  EXPECT_EQ(Render(), RenderResult::Done);
  ASSERT_EQ(converter.edges.size(), 4u);
  const ScanPolygon& polygon = *converter.edges[0].polygon;
  // The plane through the corners: code = c0 + gx x + gy y in quarter pixels.
  const auto code = [&](double z) { return static_cast<double>(frame.depth.Code(z)); };
  const double perQuarterX = (code(14) - code(10)) / (8 * 12.0);
  const double perQuarterY = (code(12) - code(10)) / (8 * 12.0);
  EXPECT_NEAR(polygon.depthStepX, perQuarterX, 0.05);
  EXPECT_NEAR(polygon.depthStepY, perQuarterY, 0.05);
  EXPECT_FLOAT_EQ(polygon.depthAt0, polygon.depthStepX * 4);
  EXPECT_LT(polygon.planeNormal.z, 0);
}

TEST_F(PolygonPathTest, FlatFacesCarryOneLitColour) {
  const ObjectId quad =
      AddMesh({{-4, -4, -10}, {4, -4, -10}, {4, 4, -10}, {-4, 4, -10}}, {{0, 1, 2, 3}});
  GetSceneObject(quad).colour = {200, 100, 50, 0};
  GetSceneObject(kAmbientObject).colour = {255, 255, 255, 0};
  GetSceneObject(kAmbientObject).flags.Set(ObjectFlag::Visible);
  Prepare(false);
  Schedule(quad, 0, quad.Index());
  EXPECT_EQ(Render(), RenderResult::Done);
  ASSERT_EQ(converter.edges.size(), 4u);
  // Under white ambient light alone the face shows its own colour.
  for (const RecordedEdge& edge : converter.edges) {
    EXPECT_EQ(edge.current.colour, (CornerColour{200, 100, 50, 0}));
  }
}

TEST_F(PolygonPathTest, CornersAtOneVertexTakeTheColourOfEachOfTheirFaces) {
  // A fan of triangles round vertex 0, each sharing an edge with the next, in colours that change
  // and come back: every corner is lit with its own face's colour.
  const ObjectId fan =
      AddMesh({{0, 0, -10}, {4, -4, -10}, {4, 4, -10}, {-4, 4, -10}, {-4, -4, -10}},
              {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}});
  GetSceneObject(fan).shadingMode = ShadingMode::PerVertex;
  const std::array<SceneColour, 3> colours{SceneColour{200, 100, 50, 0}, SceneColour{30, 60, 90, 0},
                                           SceneColour{200, 100, 50, 0}};
  const std::span<PolygonRecord> polygons = EditModelPolygons(GetSceneObject(fan).Model());
  for (size_t i = 0; i < colours.size(); ++i) {
    polygons[i].colour = colours[i];
    polygons[i].flags.Set(PolygonFlag::OwnColour);
  }
  GetSceneObject(kAmbientObject).colour = {255, 255, 255, 0};
  GetSceneObject(kAmbientObject).flags.Set(ObjectFlag::Visible);
  Prepare(true);
  Schedule(fan, 0, fan.Index());
  EXPECT_EQ(Render(), RenderResult::Done);
  const auto faces = Polygons();
  ASSERT_EQ(faces.size(), 3u);
  std::set<CornerColour> seen;
  for (const auto& [polygon, edges] : faces) {
    const std::array<uint8_t, 4>& own = polygon->surfaceColour;
    const CornerColour expected{own[0], own[1], own[2], 0};
    seen.insert(expected);
    for (const RecordedEdge& edge : edges) {
      EXPECT_EQ(edge.current.colour, expected);
      EXPECT_EQ(edge.previous.colour, expected);
    }
  }
  EXPECT_EQ(seen, (std::set<CornerColour>{{200, 100, 50, 0}, {30, 60, 90, 0}}));
}

TEST_F(ScanlineFrameTest, RenderedObjectsTakeTheirViewFollowingCoordinatesFirst) {
  // A flat mirror whose picture spans the whole 64 x 48 frame.
  const MaterialId mirror = AddMaterial(
      AddGroup(), {.mappingKind = MappingKind::FlatMirror, .textureRange = {0, 0, 64, 48}});
  TestFace face{.layers = {mirror}};
  for (const Vec3& p : {Vec3{-4, -2, -10}, Vec3{4, -2, -10}, Vec3{0, 3, -10}}) {
    face.corners.push_back({p, {0}});
  }
  const BuiltModel built = CommitMesh({face});
  GetSceneObject(built.object).materialFeatures.Set(MaterialFeature::FlatMirror);
  Prepare(true);
  Schedule(built.object, 0, built.object.Index());
  ASSERT_EQ(Render(), RenderResult::Done);

  // u = (32 + 32 x / 10 - 0.5) / 64 and v = (24 + 24 y / 10 - 0.5) / 48: the pixels over the
  // picture's, from the centre of its first.
  const MeshView mesh = ModelMesh(built.model);
  for (size_t c = 0; c < 3; ++c) {
    const Vec3 p = face.corners[c].position;
    const Vec3 uv = mesh.textureCoords[mesh.corners[c].firstTextureCoord].ToVec3();
    EXPECT_NEAR(uv.x, (32 + 32 * p.x / 10 - 0.5) / 64, 1.0 / 65536) << c;
    EXPECT_NEAR(uv.y, (24 + 24 * p.y / 10 - 0.5) / 48, 1.0 / 65536) << c;
  }
}

/// A material whose 2 x 2 picture is painted `value` and asks for its mip pyramid.
class TexturedFrameTest : public ScanlineFrameTest {
 protected:
  TexturedFrameTest() {
    picture = GetImageRegistry().RegisterImage(
        std::make_unique<Bitmap>(PixelSize{2, 2}, PixelCode::Argb32));
    const MaterialId material = AddMaterial(
        AddGroup(), {.picture = picture, .colourMap = ColourMap::Colour, .filterKind = 1});
    EXPECT_EQ(material.Index(), 0);
    frame.textureSlots.SetMemoryFigure([this] { return memory; });
  }
  void Paint(uint8_t value) {
    ImageBase& image = *ResolveImageHandle(picture);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 2; ++x) std::fill_n(image.PixelAddress(x, y), 4, value);
    }
    // As a media source marks a picture that it renewed.
    image.TextureCache().flags.Set(TextureCacheFlag::PreparedDataStale);
  }
  /// The one texel of the pyramid's first level, as the frame's samplers are served it.
  int FirstLevelTexel() {
    const MaterialPicture served = GetMaterialPicture(frame.materials[0]);
    return served.UsesMipPyramid() ? served.mipPyramid[kMipHeaderBytes] : -1;
  }
  bool PyramidCached() { return !ResolveImageHandle(picture)->TextureCache().preparedData.empty(); }

  ImageHandle picture;
  uint32_t memory = 100'000'000;
};

TEST_F(TexturedFrameTest, AChangedPictureShowsInTheNextFrame) {
  Paint(40);
  Prepare(true);
  ASSERT_EQ(Render(), RenderResult::Done);
  EXPECT_EQ(frame.materials[0].pictureSource, PictureSourceKind::Decoded);
  EXPECT_EQ(FirstLevelTexel(), 40);
  EXPECT_EQ(frame.textureSlots.UsedSlots(), 0u);

  Paint(200);
  Prepare(true);
  ASSERT_EQ(Render(), RenderResult::Done);
  EXPECT_EQ(FirstLevelTexel(), 200);

  // Short of memory, the frame's end drops the pyramid, and the picture itself is sampled.
  memory = 3'999'999;
  Prepare(true);
  ASSERT_EQ(Render(), RenderResult::Done);
  EXPECT_FALSE(PyramidCached());
  EXPECT_EQ(FirstLevelTexel(), -1);
  EXPECT_EQ(GetMaterialPicture(frame.materials[0]).picture, ResolveImageHandle(picture));
}

TEST_F(TexturedFrameTest, AFrameThatFailsAnywhereStillEmptiesItsSlots) {
  const ObjectId triangle = AddTriangle();
  Paint(90);
  const auto frameOnce = [&] {
    ReleaseFrameTables(frame);
    if (!AllocFrameTables(frame, {.objects = static_cast<size_t>(ObjectCount()),
                                  .materials = 1,
                                  .lights = static_cast<size_t>(LightCount())})) {
      return false;
    }
    frame.view.viewport = {0, 0, kWidth - 1, kHeight - 1};
    frame.renderRect = frame.view.viewport;
    frame.objectLines[triangle.Index()] = {0, kHeight - 1, 0, kHeight - 1};
    if (!frame.objectBuckets[0].Push(arena, triangle.Index())) return false;
    return Render() == RenderResult::Done && !frame.OutOfMemory();
  };
  Prepare(true);
  const int failures = FailEachAllocation([] {}, frameOnce,
                                          [&](bool) {
                                            EXPECT_EQ(frame.textureSlots.UsedSlots(), 0u);
                                            ReleaseFrameTables(frame);
                                            EXPECT_EQ(arena.BytesHeld(), 0u);
                                          });
  EXPECT_GT(failures, 0);
  EXPECT_TRUE(PyramidCached());
  EXPECT_EQ(frame.textureSlots.UsedSlots(), 0u);
}

}  // namespace
}  // namespace loomcast
