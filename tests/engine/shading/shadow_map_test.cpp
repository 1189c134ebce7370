// Shadow maps against geometry: a point is in shadow exactly when the segment from it to the light
// meets a caster, tested away from the outline by a pixel plus the window of soft samples.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/stop_flag.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/render_passes.h"
#include "engine/shading/shadow/shadow_map.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/core/recording_host.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

/// A frame that does nothing but hold the maps; eye space is the world's.
struct MapFrame {
  // Settings, pass flags and the viewport size must be in place before this runs, because
  // PrepareShadowFrame works out the map size, bias and active state here, once.
  explicit MapFrame(int width = 640, int height = 480) {
    // Viewport edges are inclusive, so 640 x 480 becomes 0..639 by 0..479.
    frame.view.viewport = {0, 0, width - 1, height - 1};
    frame.switches.aBuffer = true;
    PrepareShadowFrame(frame);
  }
  // Declared before the frame, which is constructed from it and so must also be destroyed first.
  FrameArena arena;
  ScanlineFrame frame{arena};
};

/// Whether the segment from `a` to `b` passes through the box (slab test), ends excluded.
bool SegmentMeetsBox(Vec3d a, Vec3d b, const Box3& box) {
  // The ends are trimmed so that a point lying on a box face is not blocked by that face. A point
  // on the side towards the light leaves the box at t = 0, which is below t0 = 1e-6, so the
  // interval comes out empty.
  double t0 = 1e-6, t1 = 1 - 1e-6;
  for (int axis = 0; axis < 3; ++axis) {
    const double d = b[axis] - a[axis];
    const double lo = box.minimum[axis], hi = box.maximum[axis];
    // A segment parallel to this pair of planes would divide by almost zero. It either lies
    // between them for its whole length, and the axis sets no limit, or it misses the box.
    if (std::abs(d) < 1e-12) {
      if (a[axis] < lo || a[axis] > hi) return false;
      continue;
    }
    // Where the segment crosses the two planes, as fractions of its length: from 0 to 10 with
    // planes at 2 and 4, u = 0.2 and v = 0.4. Running the other way gives them in reverse order,
    // hence the swap.
    double u = (lo - a[axis]) / d, v = (hi - a[axis]) / d;
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    // Equal bounds still count as a hit, which lets a box of zero thickness, such as a flat card,
    // cast a shadow.
    if (t0 > t1) return false;
  }
  return true;
}

struct Receiver {
  Vec3 origin, across, up;  ///< A rectangle of points origin + s across + t up, s and t in 0..1.
};

// Points counted by what the geometry says; `wrong` counts those among them where the map
// disagrees. Points too near an outline enter none of the three.
struct Expectation {
  int shadowed = 0, lit = 0, wrong = 0;
};

/// Samples the receiver; each point whose neighbours `margin` away along the receiver agree with
/// it must be fully shadowed or fully lit. `towardsLight` gives the light's end of the segment.
template <typename TowardsLight>
Expectation CheckReceiver(const MapFrame& map, const RenderLight& light, const Receiver& r,
                          const std::vector<Box3>& casters, double margin,
                          TowardsLight towardsLight) {
  Expectation result;
  const double width = Length(r.across), height = Length(r.up);
  // Unit vectors, so s and t below are distances in scene units, and the margin and step are too.
  const Vec3d du = r.across.As<double>() / width, dv = r.up.As<double>() / height;
  // The reference answer, found without the map. With no casters it is false everywhere, so every
  // sample is expected to be lit.
  const auto shadowedAt = [&](Vec3d p) {
    return std::ranges::any_of(
        casters, [&](const Box3& box) { return SegmentMeetsBox(p, towardsLight(p), box); });
  };
  // Numbers the samples to give each its own pixel, 97 to a row: sample 200 is tested as pixel (6,
  // 2). The loop header advances it, so skipped points use up a number as well.
  int index = 0;
  // Starting and stopping a margin short of the edges keeps the neighbours tested below on the
  // receiver. A receiver narrower than two margins yields no samples, which is why callers also
  // demand minimum counts.
  for (double s = margin; s < width - margin; s += 1.7) {
    for (double t = margin; t < height - margin; t += 1.7, ++index) {
      const Vec3d p = r.origin.As<double>() + du * s + dv * t;
      const bool shadowed = shadowedAt(p);
      // Compares the point with its eight neighbours, four along the sides and four diagonal. One
      // that disagrees means an outline is near, where a partial shadow is legitimate.
      bool clear = true;
      for (const Vec3d offset :
           {du * margin, du * -margin, dv * margin, dv * -margin, (du + dv) * margin,
            (du - dv) * margin, (dv - du) * margin, (du + dv) * -margin}) {
        clear = clear && shadowedAt(p + offset) == shadowed;
      }
      if (!clear) continue;
      const int amount = ShadowTest(map.frame, light, p.As<float>(), index % 97, index / 97);
      ++(shadowed ? result.shadowed : result.lit);
      // Only the extremes pass, 0 for shadow and 255 for light; a value in between counts as wrong
      // this far from an outline.
      if (amount != (shadowed ? 0 : 255)) ++result.wrong;
    }
  }
  return result;
}

class ShadowMapTest : public SceneTest {
 protected:
  // Set before a test body prepares its frame, so that the receivers need no setting of their own.
  ShadowMapTest() { RenderSettings().shadows.everyObjectReceives = true; }
  // Tests here raise the stop flag, which is global; left raised it would reach whichever test
  // runs next.
  ~ShadowMapTest() override { EngineStopFlag::Clear(); }

  static Box3 BoxAround(Vec3 centre, float half) {
    return {centre - Vec3{half, half, half}, centre + Vec3{half, half, half}};
  }
};

// One texel of a 512-texel map seen from 200 units, plus the window and a pixel: about 3 texels.
constexpr double kPointMargin = 2.6;

TEST_F(ShadowMapTest, APointLightShadowsTheRoomBehindABoxOnEachOfItsSixFaces) {
  // A room around the light, and a box out along each axis, each off its axis a little.
  (void)AddBox({{-200, -200, -200}, {200, 200, 200}});
  std::vector<Box3> boxes;
  for (int axis = 0; axis < 3; ++axis) {
    for (const float sign : {1.0f, -1.0f}) {
      // The offsets on the other two axes survive, while the one on this axis is replaced: the
      // first box is centred at (80, -11, 5).
      Vec3 centre{7, -11, 5};
      centre[axis] = sign * 80;
      // The half size grows by axis, 15, 18, then 21, so the first box spans 65..95 in x. The
      // order, positive side before negative, is what the index into `boxes` relies on later.
      boxes.push_back(BoxAround(centre, 15 + 3 * axis));
      (void)AddBox(boxes.back());
    }
  }
  MapFrame map;
  RenderLight light;
  light.type = RenderLightType::Point;
  light.castsShadow = true;
  ASSERT_EQ(BuildShadowMap(map.frame, light, ShadowMapIndex::AllCasters).result,
            ShadowBuildResult::Done);

  // No position is given to the light, and the expected segments all end at the origin.
  const auto fromLight = [](Vec3d) { return Vec3d{}; };
  for (int axis = 0; axis < 3; ++axis) {
    for (const float sign : {1.0f, -1.0f}) {
      // The wall behind the box, and the face of the box towards the light.
      const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
      Vec3 origin, across, up;
      // Half a unit inside the room's wall at 200, so that the samples lie in front of the wall
      // and not on it.
      origin[axis] = sign * 199.5f;
      origin[a1] = -150;
      origin[a2] = -150;
      across[a1] = 300;
      up[a2] = 300;
      const Expectation wall =
          CheckReceiver(map, light, {origin, across, up}, boxes, kPointMargin, fromLight);
      EXPECT_EQ(wall.wrong, 0) << axis << " " << sign;
      EXPECT_GT(wall.shadowed, 100);
      EXPECT_GT(wall.lit, 1000);

      // Two boxes per axis, positive first: axis 1 on its negative side is box 3.
      const Box3& box = boxes[static_cast<size_t>(2 * axis + (sign > 0 ? 0 : 1))];
      Vec3 near = box.minimum, span = box.maximum - box.minimum;
      // The near face is the one with the smaller distance from the origin: 65 for a box over
      // 65..95, but -65, its maximum, for one over -95..-65.
      near[axis] = sign > 0 ? box.minimum[axis] : box.maximum[axis];
      Vec3 faceAcross, faceUp;
      faceAcross[a1] = span[a1];
      faceUp[a2] = span[a2];
      // No shadow outline crosses this face, so a margin of 1 is enough to keep off its edges.
      const Expectation face =
          CheckReceiver(map, light, {near, faceAcross, faceUp}, boxes, 1.0, fromLight);
      EXPECT_EQ(face.wrong, 0) << "the box shadows itself, " << axis << " " << sign;
      EXPECT_GT(face.lit, 50);
    }
  }
}

struct ParallelCase {
  const char* name;
  RenderLightType type;
  float scale;  ///< Of the whole scene.
};

class ParallelLights : public ShadowMapTest, public testing::WithParamInterface<ParallelCase> {};

TEST_P(ParallelLights, ABoxOverAFloorShadowsItsOutlineAndNotItself) {
  // Scales positions and sizes alike, so the same shadow is expected at each scale.
  const float k = GetParam().scale;
  const RenderLightType type = GetParam().type;
  // A floor (one surface) and a box above it.
  (void)AddMesh({{-200 * k, -100 * k, -200 * k},
                 {200 * k, -100 * k, -200 * k},
                 {200 * k, -100 * k, 200 * k},
                 {-200 * k, -100 * k, 200 * k}},
                {{0, 1, 2, 3}});
  const Box3 box{Vec3{-30, -10, -20} * k, Vec3{25, 30, 35} * k};
  (void)AddBox(box);

  MapFrame map;
  RenderLight light;
  light.type = type;
  light.castsShadow = true;
  light.position = Vec3{40, 250, 30} * k;
  light.axis = Normalized(Vec3{-0.3f, -1, -0.2f});
  if (type == RenderLightType::Spot) {
    // Aims the cone at the middle of the floor. The two cone values that follow describe one angle
    // and must agree: the squared tangent of 45 degrees is 1.
    light.axis = Normalized(Vec3{0, -100, 0} * k - light.position);
    light.outerCosine = static_cast<float>(std::cos(ToRadians(45)));
    light.coneTanSquared = 1;
  }
  ASSERT_EQ(BuildShadowMap(map.frame, light, ShadowMapIndex::AllCasters).result,
            ShadowBuildResult::Done);

  // A distant light has no position, so its segment runs back against the axis for 1000 k, well
  // past the box. A spot's segment ends at the light itself.
  const auto towardsLight = [&](Vec3d p) {
    return type == RenderLightType::Distant ? p - light.axis.As<double>() * (1000.0 * k)
                                            : light.position.As<double>();
  };
  // The texels of the whole scene's map on the floor, and of the box's top for its own test.
  const double texel = type == RenderLightType::Distant ? 410 * k / 253.0 : 350 * k / 253.0;
  // At scale 1 this is about 4.9 units for the distant light and 4.2 for the spot.
  const double margin = 3 * texel;
  // Raised 0.1 k above the floor to keep the samples off the surface itself.
  const Receiver floor{Vec3{-120, -99.9f, -120} * k, Vec3{240, 0, 0} * k, Vec3{0, 0, 240} * k};
  const Expectation onFloor = CheckReceiver(map, light, floor, {box}, margin, towardsLight);
  EXPECT_EQ(onFloor.wrong, 0);
  EXPECT_GT(onFloor.shadowed, 100);
  EXPECT_GT(onFloor.lit, 1000);

  const Receiver top{Vec3{box.minimum.x, box.maximum.y, box.minimum.z},
                     Vec3{box.maximum.x - box.minimum.x, 0, 0},
                     Vec3{0, 0, box.maximum.z - box.minimum.z}};
  // With an empty caster list every point of the top must read 255, so any shadow found here comes
  // from the box itself.
  const Expectation onTop = CheckReceiver(map, light, top, {}, margin, towardsLight);
  EXPECT_EQ(onTop.wrong, 0) << "the box shadows its own top";
  EXPECT_GT(onTop.lit, 20);
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ParallelLights,
    testing::Values(ParallelCase{"Distant", RenderLightType::Distant, 1},
                    // Wider than the range where the biased depth of the nearest caster is below
                    // zero.
                    ParallelCase{"DistantOverAWideScene", RenderLightType::Distant, 10},
                    ParallelCase{"Spot", RenderLightType::Spot, 1}),
    [](const testing::TestParamInfo<ParallelCase>& param) { return param.param.name; });

TEST_F(ShadowMapTest, ADistantLightsMapSpansTheCastersNotTheWideCatcherUnderThem) {
  // A card, a lone surface, over a catcher floor a hundred times its width: the card's shadow
  // needs the floor behind it in the map, but the map's texels are the card's.
  const ObjectId floor =
      AddMesh({{-3000, -50, -3000}, {3000, -50, -3000}, {3000, -50, 3000}, {-3000, -50, 3000}},
              {{0, 1, 2, 3}});
  GetModel(GetSceneObject(floor).Model()).flags.Set(ModelFlag::ShadowCatcher);
  // Flat in y. The light shines straight down, so x and z are plain containment tests, while y
  // gives u == v and still counts as a hit.
  const Box3 card{{-10, 0, -10}, {10, 0, 10}};
  (void)AddMesh({{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}}, {{0, 1, 2, 3}});
  MapFrame map;
  RenderLight light;
  light.type = RenderLightType::Distant;
  light.castsShadow = true;
  light.axis = {0, -1, 0};
  ASSERT_EQ(BuildShadowMap(map.frame, light, ShadowMapIndex::AllCasters).result,
            ShadowBuildResult::Done);

  // The map's window is centred on the camera's target: it reaches the card's far corner.
  const double reach = std::max(10.0, std::abs(CameraTargetDistance()) + 10);
  // With the camera's target at distance 0 the reach is 10 and the margin about 0.13. Spread over
  // the 6000-unit floor instead, a texel would be about 24 units, wider than the whole card, and
  // the samples below would come out wrong.
  const double margin = 3 * (reach + 1) / 253.0;
  const Receiver onFloor{{-30, -49.9f, -30}, {60, 0, 0}, {0, 0, 60}};
  const Expectation e = CheckReceiver(map, light, onFloor, {card}, margin, [](Vec3d p) {
    return p + Vec3d{0, 1000, 0};
  });
  EXPECT_EQ(e.wrong, 0);
  EXPECT_GT(e.shadowed, 40);
  EXPECT_GT(e.lit, 500);
}

TEST_F(ShadowMapTest, ALoneSurfaceCastsNoShadowAndLeavesNoTiles) {
  (void)AddMesh({{-50, -50, 100}, {50, -50, 100}, {50, 50, 100}, {-50, 50, 100}}, {{0, 1, 2, 3}});
  MapFrame map;
  RenderLight light;
  light.castsShadow = true;
  ASSERT_EQ(BuildShadowMap(map.frame, light, ShadowMapIndex::AllCasters).result,
            ShadowBuildResult::Done);
  // Finding nothing to cast is a success with null tiles, unlike a failed build, which leaves the
  // tile list empty.
  EXPECT_TRUE(std::ranges::all_of(light.shadowMaps.tiles[0], [](auto* t) { return !t; }));
  EXPECT_EQ(ShadowTest(map.frame, light, {0, 0, 100}, 0, 0), 255);
  // Neither the surface itself nor a point 200 units behind it is darkened.
  EXPECT_EQ(ShadowTest(map.frame, light, {0, 0, 300}, 0, 0), 255);
}

TEST_F(ShadowMapTest, CatchersTakeShadowsFromCastersButNotFromEachOther) {
  // Makes a single-surface plane and marks it as a catcher after the mesh has been committed.
  const auto catcher = [](std::vector<Vec3> corners) {
    const ObjectId plane = AddMesh(corners, {{0, 1, 2, 3}});
    GetModel(GetSceneObject(plane).Model()).flags.Set(ModelFlag::ShadowCatcher);
  };
  catcher({{-300, -300, 200}, {300, -300, 200}, {300, 300, 200}, {-300, 300, 200}});
  catcher({{-60, -20, 100}, {-20, -20, 100}, {-20, 20, 100}, {-60, 20, 100}});
  (void)AddBox({{20, -20, 80}, {60, 20, 120}});
  MapFrame map;
  RenderLight light;
  light.castsShadow = true;
  const ShadowBuild all = BuildShadowMap(map.frame, light, ShadowMapIndex::AllCasters);
  ASSERT_EQ(all.result, ShadowBuildResult::Done);
  // The first build reports that a second one, for catchers, is needed; its map goes into the same
  // light.
  EXPECT_TRUE(all.wantsCatcherMap);
  // Seen from the origin, the first point's segment crosses z = 100 at x = -40, within the small
  // catcher's -60..-20. The second crosses at x = 40, inside the box, and the third at y = 75,
  // above both.
  const Vec3 behindCatcher{-80, 0, 199}, behindBox{80, 0, 199}, open{0, 150, 199};
  // With the first map alone the small catcher still darkens the large one. The same query turns
  // to 255 once the catchers' map has been added.
  EXPECT_EQ(ShadowTest(map.frame, light, behindCatcher, 0, 0), 0);
  ASSERT_EQ(BuildShadowMap(map.frame, light, ShadowMapIndex::Catchers).result,
            ShadowBuildResult::Done);
  EXPECT_EQ(ShadowTest(map.frame, light, behindCatcher, 0, 0), 255);
  EXPECT_EQ(ShadowTest(map.frame, light, behindBox, 0, 0), 0);
  EXPECT_EQ(ShadowTest(map.frame, light, open, 0, 0), 255);
}

TEST_F(ShadowMapTest, ACasterFarOffTheMapCostsNoLinesThere) {
  // Bounds that a file claims are taken as they are: the vertices lie a million times beyond them.
  const ObjectId far = AddBox({{-1e7f, -1e7f, -1e7f}, {1e7f, -1e6f, 1e7f}});
  ModelRecord& model = GetModel(GetSceneObject(far).Model());
  // Overwrites the bounds only; the vertices keep their places, up to 1e7 from the origin.
  model.minimum = {-1, -1, -1};
  model.maximum = {1, 1, 1};
  // And a strip whose ends lie beyond any column.
  const ObjectId strip =
      AddMesh({{-0.5f, -5, -1e12f}, {0.5f, -5, -1e12f}, {0.5f, -5, 1e12f}, {-0.5f, -5, 1e12f}},
              {{0, 1, 2, 3}});
  GetModel(GetSceneObject(strip).Model()).minimum = {-1, -5, -1};
  GetModel(GetSceneObject(strip).Model()).maximum = {1, -5, 1};
  (void)AddBox(BoxAround({0, 0, 0}, 1));
  // The distant light uses the axis and the point light the position, so both are set for either
  // type.
  for (const RenderLightType type : {RenderLightType::Distant, RenderLightType::Point}) {
    MapFrame map;
    RenderLight light;
    light.type = type;
    light.castsShadow = true;
    light.position = {0, 100, 0};
    light.axis = {0, -1, 0};
    EXPECT_EQ(BuildShadowMap(map.frame, light, ShadowMapIndex::AllCasters).result,
              ShadowBuildResult::Done);
  }
}

TEST_F(ShadowMapTest, TheHostHearsOfTheMapsOfEveryCasterOnly) {
  (void)AddBox({{-200, -200, -200}, {200, 200, 200}});
  (void)AddBox(BoxAround({0, 0, 80}, 20));
  // Must exist before the build to hear its messages.
  const RecordingHost host;
  MapFrame map;
  RenderLight light;
  light.castsShadow = true;
  ASSERT_EQ(BuildShadowMap(map.frame, light, ShadowMapIndex::AllCasters).result,
            ShadowBuildResult::Done);
  ASSERT_EQ(host.statuses.size(), 1u);
  EXPECT_EQ(host.statuses[0].code, HostStatusCode::BuildingShadowMaps);
  std::vector<std::pair<HostProgressCode, std::vector<intptr_t>>> progress;
  for (const HostProgressMessage& message : host.progress) {
    progress.emplace_back(message.code, message.arguments);
  }
  using Code = HostProgressCode;
  // The room and the box are two casters, so progress goes 50, then 100, and ends with a message
  // that has no arguments.
  EXPECT_THAT(progress,
              testing::ElementsAre(std::pair{Code::BuildingShadowMap, std::vector<intptr_t>{50}},
                                   std::pair{Code::BuildingShadowMap, std::vector<intptr_t>{100}},
                                   std::pair{Code::Finished, std::vector<intptr_t>{}}));
  // The catchers' map is built in silence.
  (void)BuildShadowMap(map.frame, light, ShadowMapIndex::Catchers);
  // The same totals as before the second build, so it added no message.
  EXPECT_EQ(host.statuses.size(), 1u);
  EXPECT_EQ(host.progress.size(), 3u);
}

TEST(ShadowFrame, TheMapSizeFollowsTheFrameAndTheScenesSizeBits) {
  struct Case {
    int width, height, sizeBits, mapBits;
  };
  // Either side can raise the size: 640 x 480 gets 10 bits when the scene asks for 10, and 800 x
  // 600 gets 10 when it asks for 9. Requests of 0 and -40 still give 9, and 99 gives 11.
  for (const Case c : {Case{640, 480, 9, 9}, Case{800, 600, 9, 10}, Case{1600, 1200, 9, 11},
                       Case{640, 480, 10, 10}, Case{200, 150, 0, 9}, Case{200, 150, -40, 9},
                       Case{8192, 8192, 99, 11}}) {
    RenderSettings().shadows.mapSizeBits = c.sizeBits;
    MapFrame map(c.width, c.height);
    EXPECT_EQ(map.frame.shadow.mapBits, c.mapBits) << c.width << " " << c.sizeBits;
    // One less than the map's width: 9 bits give 512 texels and a mask of 511.
    EXPECT_EQ(map.frame.shadow.texelMask, (1u << c.mapBits) - 1);
  }
  RenderSettings().shadows = {};
  MapFrame frame;
  EXPECT_EQ(frame.frame.shadow.depthBias, 60);
  EXPECT_TRUE(frame.frame.shadow.secondMapsAllowed);
  // Each flag is set on its own and cleared again, so every one of the three must be enough to
  // forbid second maps.
  for (bool RenderPasses::*pass : {&RenderPasses::mirrorPass, &RenderPasses::mirrorRenderActive,
                                   &RenderPasses::environmentPass}) {
    GetRenderPasses().*pass = true;
    // Needs a new frame, since the one above was prepared before the flag was set.
    EXPECT_FALSE(MapFrame().frame.shadow.secondMapsAllowed);
    GetRenderPasses().*pass = false;
  }
  RenderSettings().shadows.enabled = false;
  EXPECT_FALSE(MapFrame().frame.shadow.active);
  // The settings are global and this test has no fixture, so it puts the defaults back itself.
  RenderSettings().shadows = {};
}

TEST(ShadowFrame, TheJitterTableIsTheSeededSequence) {
  // The generator's first draws from the seed, worked by hand.
  uint32_t state = 123345679;
  // The state wraps modulo 2^32, as unsigned arithmetic does. Each draw returns bits 16 to 30 of
  // it, a number from 0 to 32767.
  const auto draw = [&] {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFFu;
  };
  std::vector<uint32_t> words;
  for (int i = 0; i < 1024; ++i) {
    // Two draws make one table word, and their order matters: r1 is initialised before r2.
    const uint32_t r1 = draw(), r2 = draw();
    words.push_back(((r1 & 0x3FFF) << 10) | (r2 & 0x3FFF));
  }
  // Also fails if the table does not hold exactly 1024 words.
  EXPECT_TRUE(std::ranges::equal(ShadowJitterTable(), words));
}

TEST_F(ShadowMapTest, SettingsFromAFileAreClampedAtUse) {
  (void)AddBox({{-200, -200, -200}, {200, 200, 200}});
  const Box3 box = BoxAround({0, 0, 80}, 40);
  (void)AddBox(box);
  // Pairs of sample and softness exponents, with values below zero and far above the others among
  // them. The hard answers below must hold for every pair.
  for (const auto& [samples, softness] : {std::pair{0, -9}, {-3, 40}, {99, 2}, {1, 0}, {5, 8}}) {
    RenderSettings().shadows.sampleExponent = samples;
    RenderSettings().shadows.softnessExponent = softness;
    MapFrame map;
    RenderLight light;
    light.castsShadow = true;
    ASSERT_EQ(BuildShadowMap(map.frame, light, ShadowMapIndex::AllCasters).result,
              ShadowBuildResult::Done);
    // Straight behind the box, which spans 40..120 in z.
    EXPECT_EQ(ShadowTest(map.frame, light, {0, 0, 199}, 3, 4), 0) << samples << " " << softness;
    // On the side wall: its segment to the origin has x = 79.6 where it reaches z = 40, outside
    // the box's 40, and moves further out beyond that.
    EXPECT_EQ(ShadowTest(map.frame, light, {199, 60, 100}, 3, 4), 255);
    // Far outside every map a point reads the edge texels.
    EXPECT_EQ(ShadowTest(map.frame, light, {1e30f, 1, 1}, -5, -7), 255);
  }
  // A bias from the file at either end of its range shadows the box's lit face or lights its
  // shadow.
  RenderSettings().shadows = {};
  for (const auto& [bias, expected] : {std::pair{-1e30, 0}, {1e30, 255}}) {
    RenderSettings().shadows.depthBias = bias;
    MapFrame map;
    RenderLight light;
    light.castsShadow = true;
    ASSERT_EQ(BuildShadowMap(map.frame, light, ShadowMapIndex::AllCasters).result,
              ShadowBuildResult::Done);
    // One unit behind the box's near face at z = 40. The lowest bias darkens even this point, and
    // the highest lights even the one far behind the box.
    EXPECT_EQ(ShadowTest(map.frame, light, {0, 0, 41}, 0, 0), expected) << bias;
    EXPECT_EQ(ShadowTest(map.frame, light, {0, 0, 199}, 0, 0), expected) << bias;
  }
  RenderSettings().shadows = {};
}

TEST_F(ShadowMapTest, EachFailedAllocationFailsTheBuildAndLeavesNoMap) {
  (void)AddBox({{-200, -200, -200}, {200, 200, 200}});
  (void)AddBox(BoxAround({0, 0, 80}, 20));
  int failures = 0;
  // Fails the first allocation, then the second, and so on, with a new frame and light each time,
  // until a build gets through.
  for (int nth = 1; nth < 200; ++nth) {
    MapFrame map;
    RenderLight light;
    light.castsShadow = true;
    // Created after the frame has been prepared, so the count covers the build and not the set-up.
    ScopedAllocationFailure failure(nth);
    const ShadowBuild build = BuildShadowMap(map.frame, light, ShadowMapIndex::AllCasters);
    // The build needed fewer than `nth` allocations, so each of its failure points has been tried.
    if (!failure.HasFailed()) {
      EXPECT_EQ(build.result, ShadowBuildResult::Done);
      break;
    }
    ++failures;
    EXPECT_EQ(build.result, ShadowBuildResult::OutOfMemory) << nth;
    EXPECT_TRUE(map.frame.OutOfMemory());
    EXPECT_TRUE(light.shadowMaps.tiles[0].empty());
    // This point lies behind the box, yet a light left without a map shadows nothing.
    EXPECT_EQ(ShadowTest(map.frame, light, {0, 0, 199}, 0, 0), 255);
  }
  // Guards against a loop that ended early without exercising the failure paths.
  EXPECT_GT(failures, 3);

  // The same sweep for a stop request, raised at the first poll, then the second, until a build
  // finishes before the chosen poll comes.
  for (int nth = 1; nth < 400; ++nth) {
    MapFrame map;
    RenderLight light;
    light.castsShadow = true;
    ScopedAbortAtPoll abort(nth);
    const ShadowBuild build = BuildShadowMap(map.frame, light, ShadowMapIndex::AllCasters);
    if (!abort.HasAborted()) break;
    // A stop is reported as Failed, distinct from OutOfMemory, but it too must leave no tiles
    // behind.
    EXPECT_EQ(build.result, ShadowBuildResult::Failed) << nth;
    EXPECT_TRUE(light.shadowMaps.tiles[0].empty());
    // Without this the next round would start with the stop already raised.
    EngineStopFlag::Clear();
  }
}

}  // namespace
}  // namespace loomcast
