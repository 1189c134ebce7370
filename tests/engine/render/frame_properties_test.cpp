// Whole software frames: the same frame twice is the same bytes, a scene in between leaves no
// trace, a region is the crop of the whole, and a frame that runs out of memory or is aborted at
// any point fails cleanly and leaves everything as it was.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/core/memory_block.h"
#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/render/frame_control.h"
#include "engine/render/render_to_picture.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/shading/render_passes.h"
#include "tests/support/core/recording_host.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/render/lit_scene.h"

namespace loomcast {
namespace {

constexpr PixelSize kSize{83, 61};

struct Rendered {
  RedrawResult redraw;
  FrameReport report;
  Frame frame;
};

/// The picture that frames are rendered into, made before any failure is injected.
struct FrameSink {
  FrameSink() { target.AddFilterOutput(&bitmap); }
  Bitmap bitmap{kSize, PixelCode::Argb32};
  ViewRenderTarget target;
};

Rendered Render(RenderType type, std::optional<PixelRect> region = {}) {
  FrameSink sink;
  sink.target.region = region;
  SetRenderType(type);
  const RedrawResult redraw = sink.target.Render();
  const std::span<const Pixel> pixels = AsPixels(sink.bitmap.GetPixelBuffer());
  return {redraw, LastFrameReport(), {kSize, {pixels.begin(), pixels.end()}}};
}

/// Panels of three colours, one with a hole, and a lit box, which it returns.
ObjectId BuildSceneA() {
  (void)AddPanels({{{-80, -60}, {10, 20}, ToSceneColour(kRed)},
                   {{-50, -30}, {-20, 0}, {}, {}, true},
                   {{20, -40}, {90, 50}, ToSceneColour(kGreen)}});
  const ObjectId box = MakeMatte(AddBox({{-30, -30, -30}, {30, 30, 30}}));
  GetSceneObject(box).matrix.RotateY(30);
  GetSceneObject(box).matrix.Translate(20, 10, 50);
  (void)AddLight({.localPosition = {200, 300, 600}, .kind = LightKind::Distant});
  return box;
}

void BuildSceneB() { (void)AddPanels({{{-100, -100}, {100, 100}, ToSceneColour(kBlue)}}, kBlue); }

class FrameProperties : public DeviceTest, public testing::WithParamInterface<RenderType> {
 protected:
  FrameProperties() {
    SetViewportRect(Viewport::OfSize(kSize.width, kSize.height));
    UpdateProjection();
  }
  ~FrameProperties() override { EngineStopFlag::Clear(); }
};

TEST_P(FrameProperties, TheSameFrameTwiceIsTheSameBytesAndAnotherSceneLeavesNoTrace) {
  (void)BuildSceneA();
  const Rendered first = Render(GetParam());
  ASSERT_EQ(first.report.result, RenderResult::Done);
  EXPECT_EQ(Render(GetParam()).frame.pixels, first.frame.pixels);

  SetUpStage();
  SetViewportRect(Viewport::OfSize(kSize.width, kSize.height));
  UpdateProjection();
  BuildSceneB();
  const Rendered other = Render(GetParam());
  EXPECT_NE(other.frame.pixels, first.frame.pixels);

  SetUpStage();
  SetViewportRect(Viewport::OfSize(kSize.width, kSize.height));
  UpdateProjection();
  (void)BuildSceneA();
  EXPECT_EQ(Render(GetParam()).frame.pixels, first.frame.pixels);
}

TEST_P(FrameProperties, ARegionIsTheCropOfTheWholeFrame) {
  (void)BuildSceneA();
  const Rendered whole = Render(GetParam());
  const PixelRect region{17, 9, 61, 40};
  const Rendered part = Render(GetParam(), region);
  ASSERT_EQ(part.redraw, RedrawResult::Done);
  for (int y = region.top; y < region.bottom; ++y) {
    for (int x = region.left; x < region.right; ++x) {
      ASSERT_THAT(part.frame.At(x, y), IsColour(whole.frame.At(x, y), 0)) << x << ", " << y;
    }
  }
}

/// Seeded triangles, large enough to cross any region's edges, tilted in depth and wound to face
/// the eye, each of its own colour.
ObjectId AddCrossingTriangles(uint32_t seed, int count, float reach) {
  std::mt19937 random(seed);
  const auto coordinate = [&](float extent) {
    return static_cast<float>(static_cast<int>(random() % 2001) - 1000) / 1000 * extent;
  };
  std::vector<Vec3> vertices;
  std::vector<std::vector<int>> triangles;
  for (int i = 0; i < count; ++i) {
    const int first = static_cast<int>(vertices.size());
    for (int corner = 0; corner < 3; ++corner) {
      vertices.push_back({coordinate(reach), coordinate(reach), coordinate(40)});
    }
    const Vec3 a = vertices[first], b = vertices[first + 1], c = vertices[first + 2];
    const bool anticlockwise = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) > 0;
    triangles.push_back(anticlockwise ? std::vector{first, first + 1, first + 2}
                                      : std::vector{first, first + 2, first + 1});
  }
  const ObjectId object = AddMesh(vertices, triangles);
  ObjectRecord& record = GetSceneObject(object);
  record.flags.Set({ObjectFlag::Unlit, ObjectFlag::PolygonColours});
  for (PolygonRecord& polygon : EditModelPolygons(record.Model())) {
    polygon.flags.Set({PolygonFlag::Flat, PolygonFlag::OwnColour});
    polygon.colour = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                      static_cast<uint8_t>(random()), 0};
  }
  return object;
}

/// Seeded triangles, a panel with a hole, and a hierarchy of three whose parent lies inside the
/// view's middle while its child and grandchild reach in from the lines and columns before it.
void BuildCrossingScene(uint32_t seed) {
  (void)AddCrossingTriangles(seed, 6, 110);
  const ObjectId holed = AddPanels(
      {{{-90, -70}, {40, 30}, ToSceneColour(kYellow)}, {{-60, -45}, {10, 5}, {}, {}, true}});
  GetSceneObject(holed).matrix.RotateX(25);
  GetSceneObject(holed).matrix.Translate(0, 0, -20);
  const ObjectId parent = AddPanels({{{-5, -5}, {5, 5}, ToSceneColour(kRed)}});
  const ObjectId child = AddCrossingTriangles(seed + 1, 3, 60);
  GetSceneObject(child).matrix.Translate(-40, -30, 10);
  const ObjectId grandchild = MakeMatte(AddBox({{-25, -25, -25}, {25, 25, 25}}));
  GetSceneObject(grandchild).matrix.RotateY(35);
  GetSceneObject(grandchild).matrix.RotateX(-20);
  GetSceneObject(grandchild).matrix.Translate(30, -40, 30);
  ASSERT_TRUE(AttachChild(parent, child));
  ASSERT_TRUE(AttachChild(child, grandchild));
  (void)AddLight({.localPosition = {200, 300, 600}, .kind = LightKind::Distant});
}

/// Whether the pixel and its eight neighbours are all the same.
bool InsideASurface(const Frame& frame, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = std::clamp(x + dx, 0, frame.size.width - 1);
      const int ny = std::clamp(y + dy, 0, frame.size.height - 1);
      if (frame.At(nx, ny) != frame.At(x, y)) return false;
    }
  }
  return true;
}

TEST_P(FrameProperties, ARegionIsTheCropOfTheWholeFrameWherePolygonsReachInFromBeforeIt) {
  // Regions that the scan enters part way: after the first line, after the first column, both,
  // a single line, a single column and the last corner. Rows run top-down, lines bottom-up.
  const PixelRect regions[] = {{17, 9, 61, 40}, {0, 0, 83, 30},  {29, 14, 83, 61},
                               {5, 33, 70, 34}, {47, 3, 48, 52}, {70, 0, 83, 9}};
  for (const bool doubled : {false, true}) {
    if (doubled && GetParam() != RenderType::FullQuality) continue;
    for (const uint32_t seed : {1u, 2u, 3u}) {
      SetUpStage();
      SetViewportRect(Viewport::OfSize(kSize.width, kSize.height));
      UpdateProjection();
      RenderSettings().edgeOptions.Set(EdgeOption::DoubleResolution, doubled);
      BuildCrossingScene(seed);
      const Rendered whole = Render(GetParam());
      ASSERT_EQ(whole.report.result, RenderResult::Done);
      for (const PixelRect& region : regions) {
        const Rendered part = Render(GetParam(), region);
        ASSERT_EQ(part.redraw, RedrawResult::Done);
        // Clipping puts new corners on the region's sides, and edges stepped from them may pass
        // a pixel the other way: outlines may differ, the inside of every surface may not.
        int compared = 0;
        for (int y = region.top; y < region.bottom; ++y) {
          for (int x = region.left; x < region.right; ++x) {
            if (!InsideASurface(whole.frame, x, y)) continue;
            ++compared;
            ASSERT_EQ(part.frame.At(x, y), whole.frame.At(x, y))
                << "seed " << seed << (doubled ? ", doubled" : "") << ", region " << region.left
                << " " << region.top << " " << region.right << " " << region.bottom << ", at " << x
                << ", " << y;
          }
        }
        EXPECT_GT(compared, region.Width() * region.Height() / 4) << "seed " << seed;
      }
    }
  }
  RenderSettings().edgeOptions.Clear(EdgeOption::DoubleResolution);
}

void ExpectEveryFailureFailsTheFrameAndTheNextIsRight(RenderType type);

TEST_P(FrameProperties, EveryFailedAllocationAndAbortFailsTheFrameAndTheNextIsRight) {
  (void)BuildSceneA();
  ExpectEveryFailureFailsTheFrameAndTheNextIsRight(GetParam());
}

TEST_P(FrameProperties, SoWithTheAntiAliasFilterAndFlaresOn) {
  AddLitScene();
  MakeTopLevelMeshesShiny();
  RenderSettings().antiAlias = {.kernelKind = 3, .kernelSize = 5};
  const Rendered plain = Render(GetParam());
  RenderSettings().flares = {.size = 50, .intensity = 30, .count = 6, .enabled = true};
  // Only the full-quality path lights per pixel; there the clean frame collects flare points and
  // draws their rays.
  if (GetParam() == RenderType::FullQuality) {
    EXPECT_NE(Render(GetParam()).frame.pixels, plain.frame.pixels) << "no flare was drawn";
  }
  ExpectEveryFailureFailsTheFrameAndTheNextIsRight(GetParam());
  EXPECT_TRUE(RenderSettings().flares.enabled);
  RenderSettings().antiAlias = {};
  RenderSettings().flares = {};
}

TEST_P(FrameProperties, SoWithShadows) {
  (void)BuildSceneA();
  RenderSettings().shadows.everyObjectReceives = true;
  (void)AddLight({.localPosition = {-150, 100, 300},
                  .localTarget = {0, 0, 0},
                  .coneAngle = 0.8f,
                  .flags = LightFlag::CastsShadow,
                  .kind = LightKind::Spot});
  (void)AddLight({.localPosition = {100, 40, 200}, .flags = LightFlag::CastsShadow});
  ExpectEveryFailureFailsTheFrameAndTheNextIsRight(GetParam());
  RenderSettings().shadows = {};
}

void ExpectEveryFailureFailsTheFrameAndTheNextIsRight(RenderType type) {
  const Rendered reference = Render(type);
  // A flare list that cannot grow switches flares off for its frame alone: that frame then comes
  // out as one without flares.
  const FlareParameters flares = RenderSettings().flares;
  RenderSettings().flares.enabled = false;
  const Rendered withoutFlares = Render(type);
  RenderSettings().flares = flares;
  int flaresDropped = 0;
  const Matrix4 camera = GetCameraMatrix();
  const Viewport viewport = GetViewportRect();
  const std::vector<bool> visibility = [] {
    std::vector<bool> v;
    for (ObjectId object : ObjectsInUse()) v.push_back(GetSceneObject(object).IsVisible());
    return v;
  }();

  int failures = 0;
  for (int nth = 1; nth < 2000; ++nth) {
    bool injected;
    bool dropped = false;
    std::vector<Pixel> pixels;
    {
      const RecordingHost host;
      FrameSink sink;
      SetRenderType(type);
      ScopedAllocationFailure failure(nth);
      (void)sink.target.Render();
      injected = failure.HasFailed();
      dropped = std::ranges::any_of(host.debugMessages, [](const std::string& message) {
        return message.ends_with("flares deactivated.");
      });
      const std::span<const Pixel> drawn = AsPixels(sink.bitmap.GetPixelBuffer());
      pixels.assign(drawn.begin(), drawn.end());
    }
    if (!injected) break;
    ++failures;
    flaresDropped += dropped ? 1 : 0;
    EXPECT_EQ(RenderSettings().flares.enabled, flares.enabled) << nth;
    // A frame that lost memory it needed says so; one that did without a table is still right.
    if (!EngineStopFlag::IsRaised()) {
      EXPECT_EQ(pixels, (dropped ? withoutFlares : reference).frame.pixels) << nth;
    }
    EXPECT_EQ(GetCameraMatrix(), camera);
    EXPECT_EQ(GetViewportRect(), viewport);
    EngineStopFlag::Clear();
    ASSERT_EQ(Render(type).frame.pixels, reference.frame.pixels) << "after failing " << nth;
  }
  EXPECT_GT(failures, 3);
  if (flares.enabled && reference.frame.pixels != withoutFlares.frame.pixels) {
    EXPECT_GT(flaresDropped, 0) << "no failure reached the flare list";
  }

  for (int nth = 1; nth < 2000; ++nth) {
    bool aborted;
    {
      FrameSink sink;
      SetRenderType(type);
      ScopedAbortAtPoll abort(nth);
      (void)sink.target.Render();
      aborted = abort.HasAborted();
    }
    if (!aborted) break;
    EXPECT_TRUE(EngineStopFlag::IsRaised()) << nth;
    EngineStopFlag::Clear();
    ASSERT_EQ(Render(type).frame.pixels, reference.frame.pixels) << "after abort " << nth;
  }
  std::vector<bool> after;
  for (ObjectId object : ObjectsInUse()) after.push_back(GetSceneObject(object).IsVisible());
  EXPECT_EQ(after, visibility);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, FrameProperties,
                         testing::Values(RenderType::Shaded, RenderType::FullQuality));

}  // namespace
}  // namespace loomcast

namespace loomcast {
namespace {

TEST_F(DeviceTest, AFullQualityFrameIsBlurredWhenTheOptionAsks) {
  SetViewportRect(Viewport::OfSize(kSize.width, kSize.height));
  UpdateProjection();
  (void)AddPanels({{{-200, -200}, {0, 200}, ToSceneColour(kWhite)}}, kWhite);
  const Frame sharp = Render(RenderType::FullQuality).frame;
  Options().render.blurFullQualityFrames = true;
  const Frame soft = Render(RenderType::FullQuality).frame;
  Options().render.blurFullQualityFrames = false;
  // Far from the edge nothing changes but for the truncation of the blur's halvings; across it the
  // step is spread over three pixels.
  const int y = kSize.height / 2;
  EXPECT_THAT(soft.At(2, y), IsColour(sharp.At(2, y), 3));
  int edge = 0;
  while (edge + 1 < kSize.width && ColourDistance(sharp.At(edge + 1, y), sharp.At(0, y)) <= 3)
    ++edge;
  const Pixel before = sharp.At(edge, y), after = sharp.At(edge + 2, y);
  const Pixel middle = soft.At(edge + 1, y);
  EXPECT_GT(middle.green, std::min(before.green, after.green));
  EXPECT_LT(middle.green, std::max(before.green, after.green));
}

}  // namespace
}  // namespace loomcast

namespace loomcast {
namespace {

TEST_P(FrameProperties, AFrameRenderedToAPictureFileIsTheFrameOfTheViews) {
  (void)BuildSceneA();
  const Frame viewed = Render(GetParam()).frame;
  TempFolder folder;
  SetRenderType(GetParam());
  const OutputDescriptor descriptor{
      .outputFile = folder.PathOf("frame.tga"), .width = kSize.width, .height = kSize.height};
  ASSERT_EQ(RenderFrameToPicture(descriptor), PictureRenderStatus::Done);
  SetRenderType(RenderType::Wireframe);
  // Wireframe draws only into the views: asked for a file, it writes none and says so.
  const OutputDescriptor wireframe{
      .outputFile = folder.PathOf("wire.tga"), .width = kSize.width, .height = kSize.height};
  EXPECT_EQ(RenderFrameToPicture(wireframe), PictureRenderStatus::NotShaded);
  EXPECT_FALSE(std::filesystem::exists(folder.NativePathOf("wire.tga")));
  Bitmap file(descriptor.outputFile);
  ASSERT_EQ(file.LoadFromSourceFile(), ImageStatus::Done);
  ASSERT_EQ(file.GetSize(), kSize);
  // The viewport is the whole picture in both, and comes back afterwards.
  EXPECT_EQ(GetViewportRect(), Viewport::OfSize(kSize.width, kSize.height));
  for (int y = 0; y < kSize.height; ++y) {
    for (int x = 0; x < kSize.width; ++x) {
      const Pixel written = *reinterpret_cast<const Pixel*>(file.PixelAddress(x, y));
      ASSERT_THAT(written, IsColour(viewed.At(x, y), 0)) << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace loomcast
