/*
 * Exercises what surrounds the rasteriser: the clip window, the layout of views, row resampling,
 * the redraw sequence and the range of lines an object covers. The first tests call free functions
 * directly; the later ones share a fixture that joins a 64 x 48 bitmap to a render target and a
 * counting wireframe renderer. Settings, render type, renderer and stop flag are global state, so
 * a test that changes one has to put it back or set it afresh. The object-line tests bypass the
 * target and prepare their own frame, whose render rectangle must be set up before line ranges are
 * asked for.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <optional>
#include <vector>

#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/raster/scan_edges.h"
#include "engine/render/frame_control.h"
#include "engine/render/render_to_picture.h"
#include "engine/render/view_layout.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "tests/support/scene/camera_fixture.h"

namespace loomcast {
namespace {

using testing::ElementsAre;

TEST(ClipWindow, SlopesNarrowTheSidesToTheWindow) {
  // The bounds are inclusive: columns 0 to 319 are 320 of 640, so the right side falls exactly on
  // the centre, slope 0, while the left keeps its full slope of 1. Rows 0 to 239 do the same for
  // top and bottom.
  SetClipWindow(0, 0, 319, 239, 640, 480);
  const ClipWindowSlopes& s = GetClipWindow().slopes;
  EXPECT_DOUBLE_EQ(s.left, 1.0);
  EXPECT_DOUBLE_EQ(s.right, 0.0);
  EXPECT_DOUBLE_EQ(s.bottom, 1.0);
  EXPECT_DOUBLE_EQ(s.top, 0.0);
  EXPECT_EQ(GetClipWindow().rect.right, 319);
}

TEST(ViewLayout, InsetThreeViewsAndTheSingleView) {
  GetViewSettings().threeViewLayout = true;
  const ViewLayout three = ComputeViewLayout();
  // The views keep clear of the dividing lines: view 1 ends at column 413 and the others start at
  // 416, either side of 415, and rows 238 and 242 lie either side of 240.
  EXPECT_EQ(three.midColumn, 415);
  EXPECT_EQ(three.midRow, 240);
  const Viewport view1 = QuadrantViewport(1).value();
  EXPECT_EQ(view1, (Viewport{33, 98, 413, 382}));
  EXPECT_EQ(QuadrantViewport(2).value(), (Viewport{416, 242, 605, 382}));
  EXPECT_EQ(QuadrantViewport(3).value(), (Viewport{416, 98, 605, 238}));
  EXPECT_FALSE(QuadrantViewport(4).has_value());
  GetViewSettings().threeViewLayout = false;
  const ViewLayout one = ComputeViewLayout();
  EXPECT_EQ(one.midColumn, 426);
  EXPECT_EQ(one.midRow, 240);
}

TEST(ResampleRow, CopiesAtUnitStepAveragesAtHalfStepAndStaysInside) {
  const std::vector<Pixel> source{Pixel::FromRgb(0, 0, 0), Pixel::FromRgb(80, 160, 240),
                                  Pixel::FromRgb(8, 16, 24)};
  std::vector<Pixel> copy(3);
  ResampleRow(source, copy, 0, 0x10000);
  EXPECT_EQ(copy, source);
  std::vector<Pixel> half(6);
  // Start and step are 16.16 fixed point, so 0x8000 is half a pixel. Output 3 sits at 1.5, midway
  // between the second and third pixels: red is (80 + 8) / 2 = 44.
  ResampleRow(source, half, 0, 0x8000);
  EXPECT_EQ(half[1], Pixel::FromRgb(40, 80, 120));
  EXPECT_EQ(half[3], Pixel::FromRgb(44, 88, 132));
  // Past the last pixel the last one repeats.
  EXPECT_EQ(half[5], source[2]);
  std::vector<Pixel> far(4);
  // The start is pixel 32767, and one more whole step reaches 0x80000000, past a signed 32-bit
  // integer. Stepping must still end on the last pixel, not wrap to a negative index.
  ResampleRow(source, far, 0x7FFF0000, 0x10000);
  EXPECT_THAT(far, testing::Each(source[2]));
}

/// Counts the wireframe walks of render type 0.
class RecordingWireframe : public WireframeRenderer {
 public:
  void DrawScene() override { ++walks; }
  int walks = 0;
};

class FrameControl : public CameraTest {
 protected:
  FrameControl() {
    // The global renderer pointer refers to a member of this fixture, so the destructor has to
    // reset it before that member goes.
    SetWireframeRenderer(&wireframe);
    SetViewportRect(Viewport::OfSize(64, 48));
    UpdateProjection();
    target.AddFilterOutput(&frame);
  }
  ~FrameControl() override {
    SetWireframeRenderer(nullptr);
    SetRenderType(RenderType::Wireframe);
  }

  RecordingWireframe wireframe;
  Bitmap frame{{64, 48}, PixelCode::Argb32};
  // Declared after the bitmap it is given a pointer to, so that it is destroyed first.
  ViewRenderTarget target;
};

TEST_F(FrameControl, WireframeClearsToTheBackgroundAndWalksTheScene) {
  (void)AddBox();
  // Background channels are 16 bits wide and the picture keeps the high byte: 0x1200 becomes 0x12.
  RenderSettings().background.colour = {0x1200, 0x3400, 0x5600, 0};
  SetRenderType(RenderType::Wireframe);
  ASSERT_EQ(target.Render(), RedrawResult::Done);
  EXPECT_EQ(wireframe.walks, 1);
  EXPECT_EQ(*reinterpret_cast<const Pixel*>(frame.PixelAddress(10, 10)),
            Pixel::FromRgb(0x12, 0x34, 0x56));
  // The colour stays set, so black here shows that the kind overrides it.
  RenderSettings().background.kind = BackgroundKind::Black;
  ASSERT_EQ(target.Render(), RedrawResult::Done);
  EXPECT_EQ(*reinterpret_cast<const Pixel*>(frame.PixelAddress(10, 10)), Pixel::FromRgb(0, 0, 0));
  EXPECT_EQ(&CurrentRenderTarget(), &GlobalRenderTarget());
}

TEST_F(FrameControl, AnAbortBeforeTheRedrawDrawsNothing) {
  (void)AddBox();
  EngineStopFlag::Raise();
  // These checks are EXPECT, not ASSERT, so that a failure still reaches the line that clears the
  // flag for later tests.
  EXPECT_EQ(target.Render(), RedrawResult::Aborted);
  EXPECT_EQ(wireframe.walks, 0);
  EngineStopFlag::Clear();
}

TEST_F(FrameControl, EveryRedrawEndsInWireframe) {
  // A render type lasts for one redraw through the target; a caller wanting another shaded frame
  // must set it again.
  SetRenderType(RenderType::Shaded);
  ASSERT_EQ(target.Render(), RedrawResult::Done);
  EXPECT_EQ(GetViewSettings().renderType, RenderType::Wireframe);
}

/// Notes the switches of the frame whose lines it takes.
class SwitchRecordingPass final : public PicturePass {
 public:
  void FillLine(ScanlineFrame& frame, int32_t, int32_t, int32_t, bool) override {
    // Each line overwrites the last one's copy; an empty optional means that no line was filled.
    switches = frame.switches;
  }
  bool DeliverLine(ScanlineFrame&, int32_t, int32_t, int32_t) override { return true; }

  std::optional<FrameSwitches> switches;
};

TEST_F(FrameControl, TheScenesPreciseEdgeOptionReachesTheFrame) {
  // It gives nearly level edges their steep-edge terms and partly covered pixels the depth of the
  // outline inside them; the frames' rasteriser tests show what each does.
  (void)AddBox();
  SetRenderType(RenderType::FullQuality);
  for (const bool precise : {false, true}) {
    RenderSettings().edgeOptions.Set(EdgeOption::SteepEdges, precise);
    // A fresh pass each time, so switches noted in the first round cannot satisfy the second.
    SwitchRecordingPass pass;
    (void)RenderFrame(&pass);
    ASSERT_TRUE(pass.switches.has_value()) << precise;
    EXPECT_EQ(pass.switches->exactCoverage, precise);
    EXPECT_EQ((pass.switches->edgeOptions & kEdgeOptionSteepTerms) != 0, precise);
  }
  RenderSettings().edgeOptions.Clear(EdgeOption::SteepEdges);
}

TEST_F(FrameControl, ObjectLinesFollowTheAnalyticProjectionOfTheBox) {
  // A box 40 high around the origin, seen from 600 away: its screen extent is known exactly.
  const ObjectId box = AddBox({{-20, -20, -20}, {20, 20, 20}});
  FrameArena arena;
  ScanlineFrame scan{.arena = arena, .view = ViewOfCurrentCamera(false)};
  ASSERT_TRUE(SetupRenderRectangle(scan, false));
  const View& view = scan.view;
  // Set after the rectangle's setup so that these values are the ones used: half of 64 x 48, the
  // same 24 as in the expected lines below.
  scan.view.screen = {.centreX = 32, .centreY = 24, .centreZ = 1, .scaleX = 32, .scaleY = 24};
  const Matrix4 toView = MultiplyFlushingTinyTerms(view.worldToView, GetSceneObject(box).matrix);
  const std::optional<ObjectLineRange> lines = ComputeObjectLineRange(scan, box, toView);
  ASSERT_TRUE(lines.has_value());
  // The near face (z = 20 closer to the eye) spans the widest: y' = y / (h / 2) at depth 580.
  const double halfHeight = (view.windowYMax - view.windowYMin) / 2;
  const double nearDepth = (600.0 - 20) / view.projectionDistance;
  const double yTop = -20 / halfHeight / nearDepth * 24 + 24 + 0.5;
  const double yBottom = 20 / halfHeight / nearDepth * 24 + 24 + 0.5;
  EXPECT_EQ(lines->ownFirst, static_cast<int>(yTop - 1));
  EXPECT_EQ(lines->ownLast, static_cast<int>(yBottom - 1));
  EXPECT_LT(scan.depth.nearDepth, scan.depth.farDepth);
}

TEST_F(FrameControl, AnObjectBehindTheEyeOrBesideTheViewHasNoLines) {
  const ObjectId behind = AddBox({{-5, -5, 700}, {5, 5, 710}});
  const ObjectId beside = AddBox({{5000, -5, -5}, {5010, 5, 5}});
  FrameArena arena;
  ScanlineFrame scan{.arena = arena, .view = ViewOfCurrentCamera(false)};
  ASSERT_TRUE(SetupRenderRectangle(scan, false));
  for (ObjectId object : {behind, beside}) {
    const Matrix4 toView =
        MultiplyFlushingTinyTerms(scan.view.worldToView, GetSceneObject(object).matrix);
    EXPECT_EQ(ComputeObjectLineRange(scan, object, toView).value().ownLast, -1);
  }
}

}  // namespace
}  // namespace loomcast
