// Motion paths against the poses of a full evaluation of the script, and the views' pictures
// before and after a path is erased.
#include <gmock/gmock.h>

#include "engine/authoring/authoring_system.h"
#include "engine/authoring/paths/motion_paths.h"
#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/render/frame_control.h"
#include "engine/render/view_layout.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_switching.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_bounds.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/script/edit/recording.h"
#include "engine/script/playback/evaluation.h"
#include "engine/script/playback/saved_scene.h"
#include "engine/script/playback/timing.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/core/matchers.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/script/script_fixture.h"

namespace loomcast {
namespace {

constexpr std::array kViews = {OrthoView::Front, OrthoView::Top, OrthoView::Side};

std::vector<uint8_t> Bytes(const Bitmap& bitmap) {
  return {bitmap.GetPixelBuffer().begin(), bitmap.GetPixelBuffer().end()};
}

class MotionPaths : public ScriptTest {
 protected:
  MotionPaths() {
    GetViewSettings().motionPathsShown = true;
    GetViewSettings().threeViewLayout = true;
    display.SetCanvases({&canvases[0], &canvases[1], &canvases[2]});
    Reparent(parent, box);
    EXPECT_TRUE(
        ReadScriptText(ObjectBlock("Box", {"Move|DELTA 30 0 0", "Move|DELTA 0 40 10"}) +
                       ObjectBlock("Parent", {"Rotate|POINT1 0 0 0|POINT2 0 0 1|ANGLE 90"}) +
                       ObjectBlock("Other", {"Move|DELTA -40 -20 0"}) +
                       ObjectBlock("Camera", {"Track|DELTA 5 10 20"})));
    frameCount = SceneLengthInFrames()->frameCount;
    frames = frameCount - 1;
    // Scripted objects show their paths; only the box's is wanted at first.
    for (ObjectId object : ObjectsInUse()) {
      GetSceneObject(object).flags.Set(ObjectFlag::HasMotionPath, object == box);
    }
  }

  /// The world points of the object at every frame, by posing the whole scene, which is then
  /// put back.
  static std::vector<Vec3> PosedPoints(ObjectId object, int frames) {
    EXPECT_TRUE(SaveSceneState());
    const Vec3 centre = [&] {
      SetCurrentObject(object);
      return GetCurrentObjectCentre();
    }();
    std::vector<Vec3> points;
    for (int frame = 0; frame <= frames; ++frame) {
      PoseAt(frame);
      if (GetSceneObject(object).IsCamera()) {
        MakeCameraCurrent(object);
        points.push_back(CameraToWorldDirection(GetCameraEyeAndTarget().target));
      } else {
        points.push_back(GetWorldMatrix(object).TransformPoint(centre));
      }
    }
    RestoreSceneState();
    return points;
  }

  /// Where each view shows a world point.
  static std::array<std::vector<Vec2>, 3> Projected(const std::vector<Vec3>& world) {
    std::array<std::vector<Vec2>, 3> views;
    const CameraRecord camera = CurrentCamera();
    const Viewport viewport = GetViewportRect();
    for (int v = 0; v < 3; ++v) {
      SwitchOrthoView(OrthoView::Front, kViews[v]);
      SetQuadrantClip(v + 1);
      UpdateCameraMatrices();
      for (Vec3 point : world) {
        views[v].push_back(ProjectViewPointToScreenFloat(GetViewMatrix().TransformPoint(point)));
      }
      WriteCamera(CurrentCameraSlot(), camera);
      SetViewportRect(viewport);
      UpdateCameraMatrices();
    }
    return views;
  }

  void ExpectPathOfPoses(ObjectId object) {
    const auto expected = Projected(PosedPoints(object, frames));
    for (int v = 0; v < 3; ++v) {
      const std::vector<PathPoint>* points = display.PathPoints(object, v);
      ASSERT_TRUE(points);
      ASSERT_EQ(points->size(), size_t(frames + 1));
      for (int frame = 0; frame <= frames; ++frame) {
        EXPECT_THAT((*points)[frame].screen, IsNear(expected[v][frame], 1e-2))
            << "view " << v << " frame " << frame;
      }
    }
  }

  std::array<Bitmap, 3> bitmaps{Bitmap({640, 480}, PixelCode::Argb32),
                                Bitmap({640, 480}, PixelCode::Argb32),
                                Bitmap({640, 480}, PixelCode::Argb32)};
  std::array<BitmapCanvas, 3> canvases{BitmapCanvas(bitmaps[0]), BitmapCanvas(bitmaps[1]),
                                       BitmapCanvas(bitmaps[2])};
  MotionPathDisplay display;
  ObjectId box = Named("Box", AddBox({{1, 1, 1}, {3, 5, 7}}));
  ObjectId parent = Named("Parent", AddGroup());
  ObjectId other = Named("Other", AddBox({{-30, -30, -30}, {-20, -20, -20}}));
  int frameCount = 0;
  int frames = 0;  ///< The last frame.
};

TEST_F(MotionPaths, EachPointIsThePoseOfAFullEvaluationInEveryView) {
  display.UpdatePathDisplay();
  EXPECT_EQ(display.PathCount(), 1);
  ExpectPathOfPoses(box);

  // The ends of the box's intervals are key points; the first point lifts the pen.
  const std::vector<PathPoint>& points = *display.PathPoints(box, 0);
  EXPECT_TRUE(points[0].flags.Has(PathPointFlag::PenUp));
  std::vector<int> keys;
  for (int frame = 0; frame <= frames; ++frame) {
    if (points[frame].flags.Has(PathPointFlag::Key)) keys.push_back(frame);
  }
  EXPECT_THAT(keys, testing::ElementsAre(30, 60));

  // A camera follows its target.
  ASSERT_EQ(display.TraceObjectPath(CurrentCameraObject(), 1, frameCount), PathResult::Done);
  ExpectPathOfPoses(CurrentCameraObject());
}

TEST_F(MotionPaths, TheTopAndSideViewsTurnTheCameraAQuarterAboutItsTarget) {
  // In the front camera's view space, d ahead is the target. The top view turns about the
  // horizontal axis through it, so that what lies above the target comes towards the camera and
  // what lies beyond goes up the screen; the side view turns about the vertical axis, so that
  // what lies to the right comes towards it and what lies beyond goes to the right.
  display.UpdatePathDisplay();
  const std::vector<Vec3> world = PosedPoints(box, frames);
  const float d = CurrentCamera().targetDistance;
  const std::array<Vec3 (*)(Vec3, float), 2> turned = {[](Vec3 q, float ahead) {
                                                         return Vec3{q.x, q.z - ahead, ahead - q.y};
                                                       },
                                                       [](Vec3 q, float ahead) {
                                                         return Vec3{q.z - ahead, q.y, ahead - q.x};
                                                       }};
  const Viewport viewport = GetViewportRect();
  for (int v = 1; v < 3; ++v) {
    SetQuadrantClip(v + 1);
    UpdateCameraMatrices();
    const Matrix4 front = GetViewMatrix();
    const std::vector<PathPoint>& points = *display.PathPoints(box, v);
    ASSERT_EQ(points.size(), world.size());
    for (size_t i = 0; i < world.size(); ++i) {
      const Vec3 view = turned[v - 1](front.TransformPoint(world[i]), d);
      EXPECT_THAT(points[i].screen, IsNear(ProjectViewPointToScreenFloat(view), 1e-2))
          << "view " << v << " frame " << i;
    }
  }
  SetViewportRect(viewport);
  UpdateCameraMatrices();
}

TEST_F(MotionPaths, AnotherCameraFollowsTheTargetOfTheScenesOwnCamera) {
  const ObjectId second = Named("Second", AllocateCameraSlot(CameraName::None));
  ASSERT_TRUE(second);
  ASSERT_TRUE(ReadScriptText(ObjectBlock("Second", {"Track|DELTA 5 10 20"})));
  GetSceneObject(second).flags.Set(ObjectFlag::HasMotionPath);
  ASSERT_EQ(display.TraceObjectPath(second, 1, SceneLengthInFrames()->frameCount),
            PathResult::Done);
  // The scene's camera stays where a new scene puts it, looking at the origin.
  const auto origin = Projected({Vec3{0, 0, 0}});
  for (int v = 0; v < 3; ++v) {
    const std::vector<PathPoint>& points = *display.PathPoints(second, v);
    ASSERT_FALSE(points.empty());
    for (const PathPoint& point : points) {
      EXPECT_THAT(point.screen, IsNear(origin[v][0], 1e-2)) << v;
    }
  }
}

TEST_F(MotionPaths, ARebuildNormalisesAStaleScriptAndLeavesTheObjectCurrent) {
  MarkScriptStale(box);
  SetCurrentObject(other);
  ASSERT_EQ(display.BuildObjectPath(box), PathResult::Done);
  EXPECT_FALSE(GetSceneObject(box).flags.Has(ObjectFlag::ScriptStale));
  EXPECT_EQ(CurrentObject(), box);
  ExpectPathOfPoses(box);
}

TEST_F(MotionPaths, ATraceFromFirstToLastHoldsFramesFirstLessOneToLastLessOne) {
  const auto expected = Projected(PosedPoints(box, frames));
  ASSERT_EQ(display.TraceObjectPath(box, 5, 10), PathResult::Done);
  for (int v = 0; v < 3; ++v) {
    const std::vector<PathPoint>& points = *display.PathPoints(box, v);
    ASSERT_EQ(points.size(), 6u);
    for (int frame = 4; frame <= 9; ++frame) {
      EXPECT_THAT(points[frame - 4].screen, IsNear(expected[v][frame], 1e-2)) << v << " " << frame;
    }
  }
  // Starting later than frame 1 lifts no pen.
  EXPECT_FALSE(display.PathPoints(box, 0)->front().flags.Has(PathPointFlag::PenUp));
}

TEST_F(MotionPaths, AKeptTraceIsDrawnButChangesNoStoredPath) {
  ASSERT_EQ(display.TraceObjectPath(box, 1, frameCount), PathResult::Done);
  const std::vector<PathPoint> stored = *display.PathPoints(box, 1);
  const std::vector<uint8_t> drawn = Bytes(bitmaps[1]);
  for (Bitmap& bitmap : bitmaps) std::ranges::fill(bitmap.GetPixelBuffer(), uint8_t{0});

  ASSERT_EQ(display.TraceObjectPath(box, 5, 10, /*keep=*/true), PathResult::Done);
  ASSERT_EQ(display.PathCount(), 1);
  EXPECT_EQ(display.PathPoints(box, 1)->size(), stored.size());
  EXPECT_FALSE(display.IsCutShort(box));
  EXPECT_NE(Bytes(bitmaps[1]), std::vector<uint8_t>(drawn.size(), 0));

  ASSERT_EQ(display.TraceObjectPath(other, 1, frameCount, /*keep=*/true), PathResult::Done);
  EXPECT_EQ(display.PathCount(), 1);
  EXPECT_EQ(display.PathPoints(other, 0), nullptr);
}

TEST_F(MotionPaths, AnIntervalOfNoFramesCountsAsCompleteAndEndsWithTheIntervalBefore) {
  // The box's second and fourth moves are too short for a frame of their own: 1 percent against
  // the 100 of the others, at 30 frames to 100 percent.
  ASSERT_TRUE(
      ReadScriptText(ObjectBlock("Box", {"Move|DELTA 30 0 0", "Move|DELTA 0 40 0|DURATION 1",
                                         "Move|DELTA 0 0 10", "Move|DELTA -5 0 0|DURATION 1"}) +
                     ObjectBlock("Other", {"Move|DELTA 1 0 0", "Move|DELTA 1 0 0",
                                           "Move|DELTA 1 0 0", "Move|DELTA 1 0 0"})));
  frameCount = SceneLengthInFrames()->frameCount;
  frames = frameCount - 1;
  ASSERT_EQ(frames, 120);
  GetSceneObject(other).flags.Clear(ObjectFlag::HasMotionPath);
  display.UpdatePathDisplay();
  ExpectPathOfPoses(box);

  // Where the box's centre (2, 3, 4) is: each short move is complete once the move before it is,
  // and stays so past the end of the box's script, which no tick marks.
  const Vec3 centre{2, 3, 4};
  const std::vector<std::pair<int, Vec3>> expected = {
      {30, {30, 0, 0}}, {60, {30, 40, 10}}, {61, {25, 40, 10}}, {120, {25, 40, 10}}};
  std::vector<Vec3> world;
  for (const auto& [frame, offset] : expected) world.push_back(centre + offset);
  const auto views = Projected(world);
  for (size_t i = 0; i < expected.size(); ++i) {
    const int frame = expected[i].first;
    EXPECT_THAT((*display.PathPoints(box, 0))[frame].screen, IsNear(views[0][i], 1e-2)) << frame;
    EXPECT_THAT((*display.PathPoints(box, 1))[frame].screen, IsNear(views[1][i], 1e-2)) << frame;
  }
  std::vector<int> keys;
  for (int frame = 0; frame <= frames; ++frame) {
    if ((*display.PathPoints(box, 0))[frame].flags.Has(PathPointFlag::Key)) keys.push_back(frame);
  }
  EXPECT_THAT(keys, testing::ElementsAre(30, 60));
}

TEST_F(MotionPaths, TracingLeavesTheSceneAsItWas) {
  Selection().SelectObject(other, SelectScope::Self);
  SetCurrentObject(other);
  PoseAt(45);
  const ObjectTableSnapshot objects = SaveObjectTable();
  const CameraRecord camera = CurrentCamera();
  const ViewState view = GetViewState();

  ASSERT_EQ(display.TraceObjectPath(box, 1, frameCount), PathResult::Done);
  for (ObjectId object : ObjectsInUse()) {
    EXPECT_EQ(GetSceneObject(object).matrix, objects.records[object.Index()].matrix) << object;
  }
  EXPECT_EQ(CurrentCamera(), camera);
  EXPECT_EQ(GetViewState(), view);
  EXPECT_EQ(CurrentObject(), other);
  EXPECT_THAT(Selection().SaveSnapshot(), testing::ElementsAre(other));
}

TEST_F(MotionPaths, ErasingAPathPaintsOnlyItsPointsInTheBackgroundColour) {
  RenderSettings().background.colour = {0x2000, 0x4000, 0x6000, 0};
  const Pixel background = Pixel::FromRgb(0x20, 0x40, 0x60);
  for (Bitmap& bitmap : bitmaps)
    std::ranges::fill(AsMutablePixels(bitmap.GetPixelBuffer()), background);
  GetSceneObject(other).colour = {0, 255, 0, 0};
  display.UpdatePathDisplay();
  ASSERT_EQ(display.PathCount(), 1);

  // What the path drew, and a pattern painted since on every other pixel of the views.
  std::array<std::vector<bool>, 3> onPath;
  for (int v = 0; v < 3; ++v) {
    auto pixels = AsMutablePixels(bitmaps[v].GetPixelBuffer());
    for (size_t i = 0; i < pixels.size(); ++i) {
      onPath[v].push_back(pixels[i] != background);
      if (!onPath[v].back() && i % 3 == 0) pixels[i] = Pixel::FromRgb(i % 251, i % 13, 7);
    }
    EXPECT_GT(std::ranges::count(onPath[v], true), 20) << v;
  }
  const std::array<std::vector<uint8_t>, 3> painted{Bytes(bitmaps[0]), Bytes(bitmaps[1]),
                                                    Bytes(bitmaps[2])};
  const auto expectOnlyThePathErased = [&] {
    for (int v = 0; v < 3; ++v) {
      const auto now = AsPixels(bitmaps[v].GetPixelBuffer());
      const auto before = AsPixels(painted[v]);
      size_t changed = 0;
      for (size_t i = 0; i < now.size(); ++i) {
        if (onPath[v][i]) {
          changed += now[i].WithAlpha(0) != background;
        } else {
          changed += now[i] != before[i];
        }
      }
      EXPECT_EQ(changed, 0u) << "view " << v;
    }
  };
  display.HideObjectPath(box);
  EXPECT_FALSE(GetSceneObject(box).flags.Has(ObjectFlag::HasMotionPath));
  EXPECT_EQ(display.PathCount(), 0);
  expectOnlyThePathErased();

  // Clearing erases the stored paths the same way, and takes the flag from objects whose path
  // was never traced.
  GetSceneObject(box).flags.Set(ObjectFlag::HasMotionPath);
  display.UpdatePathDisplay();
  GetSceneObject(other).flags.Set(ObjectFlag::HasMotionPath);
  ASSERT_EQ(display.PathCount(), 1);
  for (int v = 0; v < 3; ++v) std::ranges::copy(painted[v], bitmaps[v].GetPixelBuffer().begin());
  display.ClearMotionPaths();
  EXPECT_EQ(display.PathCount(), 0);
  expectOnlyThePathErased();
  for (ObjectId object : ObjectsInUse()) {
    EXPECT_FALSE(GetSceneObject(object).flags.Has(ObjectFlag::HasMotionPath)) << object.Index();
  }

  // The stored path of an object hidden since it was drawn is forgotten but not erased.
  GetSceneObject(box).flags.Set(ObjectFlag::HasMotionPath);
  display.UpdatePathDisplay();
  ASSERT_EQ(display.PathCount(), 1);
  for (int v = 0; v < 3; ++v) std::ranges::copy(painted[v], bitmaps[v].GetPixelBuffer().begin());
  GetSceneObject(box).flags.Clear(ObjectFlag::Visible);
  display.ClearMotionPaths();
  EXPECT_EQ(display.PathCount(), 0);
  EXPECT_FALSE(GetSceneObject(box).flags.Has(ObjectFlag::HasMotionPath));
  for (int v = 0; v < 3; ++v) EXPECT_EQ(Bytes(bitmaps[v]), painted[v]) << "view " << v;
}

TEST_F(MotionPaths, AStoppedTraceGivesMinusSevenLeavesTheSceneAndStoresNoPath) {
  const ObjectTableSnapshot objects = SaveObjectTable();
  const auto expectSceneAsItWas = [&] {
    for (ObjectId object : ObjectsInUse()) {
      EXPECT_EQ(GetSceneObject(object).matrix, objects.records[object.Index()].matrix);
    }
  };
  // Out of memory: the scene cannot be set aside, or the trace is stopped.
  const int runs =
      FailEachAllocation([] {}, [&] { return display.TraceObjectPath(box, 1, frameCount); },
                         [&](PathResult result) {
                           EXPECT_NE(result, PathResult::Done);
                           expectSceneAsItWas();
                         });
  EXPECT_GT(runs, 0);

  // An abort keeps the frames traced, marked cut short, until the caller removes the path.
  {
    const ScopedAbortAtPoll abortAtTenthFrame(10);
    EXPECT_EQ(display.TraceObjectPath(box, 1, frameCount), PathResult::Stopped);
  }
  EXPECT_TRUE(EngineStopFlag::IsRaised());
  EXPECT_TRUE(display.IsCutShort(box));
  EXPECT_EQ(display.PathPoints(box, 2)->size(), 10u);
  expectSceneAsItWas();

  const ScopedAbortAtPoll abortAtTenthFrame(10);
  EXPECT_EQ(display.BuildObjectPath(box), PathResult::Stopped);
  EXPECT_EQ(display.PathCount(), 0);
  EngineStopFlag::Clear();
}

TEST_F(MotionPaths, ADeviceGetsEveryFrameOfAStoppedTrace) {
  AttachedDevice device(kOpenGLBitmap);
  const ScopeGuard detach([] { SetHostRenderDevice(nullptr); });
  const ScopedAbortAtPoll abortAtOnce(1);
  EXPECT_EQ(display.TraceObjectPath(box, 1, frameCount), PathResult::Stopped);
  EXPECT_TRUE(EngineStopFlag::IsRaised());
  EngineStopFlag::Clear();
  // The device was given the path, and nothing is drawn or stored here.
  EXPECT_TRUE(device->ForgetObjectPath(box));
  EXPECT_EQ(display.PathCount(), 0);
}

TEST_F(MotionPaths, OneViewOutsideTheThreeViewLayout) {
  GetViewSettings().threeViewLayout = false;
  display.UpdatePathDisplay();
  EXPECT_TRUE(display.PathPoints(box, 0));
  EXPECT_FALSE(display.PathPoints(box, 1));
  // Hidden objects and a view without paths get none.
  display.ClearMotionPaths();
  GetSceneObject(box).flags.Set(ObjectFlag::HasMotionPath);
  HideObject(box);
  display.UpdatePathDisplay();
  EXPECT_EQ(display.PathCount(), 0);
}

TEST_F(MotionPaths, ARedrawDrawsThePathsInTheViewsThatItDraws) {
  Bitmap frame{{640, 480}, PixelCode::Argb32};
  ViewRenderTarget target;
  target.AddFilterOutput(&frame);
  AuthoringSystem authoring;
  authoring.ShowViewsOn(target);
  SetWireframeRenderer(&authoring.Wireframe());
  const ScopeGuard uninstall([] { SetWireframeRenderer(nullptr); });
  GetViewSettings().renderType = RenderType::Wireframe;
  ASSERT_EQ(target.Render(), RedrawResult::Done);

  for (int v = 0; v < 3; ++v) {
    SCOPED_TRACE(v);
    const std::vector<PathPoint>* points = authoring.Paths().PathPoints(box, v);
    ASSERT_NE(points, nullptr);
    // The front view is view 1 of the layout, the top view 2 and the side view 3.
    const Viewport view = QuadrantViewport(v + 1).value();
    int shown = 0;
    for (const PathPoint& point : *points) {
      const int x = static_cast<int>(point.screen.x);
      const int y = static_cast<int>(point.screen.y);
      if (x < view.x0 || x > view.x1 || y < view.y0 || y > view.y1) continue;
      const Pixel pixel = AsPixels(frame.RowAddress(479 - y))[x];
      shown += pixel.WithAlpha(0) != Pixel();
    }
    EXPECT_GT(shown, 0);
  }
}

TEST_F(MotionPaths, APlaybackRedrawDrawsTheViewsInTheRenderTypeTheyAreIn) {
  Bitmap frame{{640, 480}, PixelCode::Argb32};
  GlobalRenderTarget().AddFilterOutput(&frame);
  AuthoringSystem authoring;
  const ScopedValue views(InstalledHooks().views, static_cast<ViewRedraw*>(&authoring.Wireframe()));
  SetWireframeRenderer(&authoring.Wireframe());
  const ScopeGuard uninstall([] {
    SetWireframeRenderer(nullptr);
    GlobalRenderTarget().RemoveLastOutput();
  });
  GetSceneObject(box).colour = {255, 255, 0, 0};
  const std::vector<uint8_t> blank = Bytes(frame);

  for (const RenderType type : {RenderType::Wireframe, RenderType::Shaded}) {
    SCOPED_TRACE(static_cast<int>(type));
    std::ranges::fill(frame.GetPixelBuffer(), uint8_t{0});
    SetRenderType(type);
    EvaluateAllObjects(45, SceneLengthInFrames()->Range(), Redraw::AllViews);
    EXPECT_EQ(GetViewSettings().renderType, type);
    const std::vector<uint8_t> played = Bytes(frame);
    EXPECT_NE(played, blank);

    // The same as a redraw of the posed scene.
    std::ranges::fill(frame.GetPixelBuffer(), uint8_t{0});
    ASSERT_EQ(GlobalRenderTarget().Render(), RedrawResult::Done);
    EXPECT_EQ(Bytes(frame), played);
  }
}

}  // namespace
}  // namespace loomcast
