/*
 * Starts an engine on the scene fixture, changes global scene state and checks what a reset, a
 * purge or the engine's end leaves behind. Most checks read globals such as the object tree, the
 * options, the installed hooks and the device, because the engine works through them and not
 * through return values. Each test calls Initialize before it relies on the engine's services, and
 * several call DestroyGlobals early to look at the state while the engine object still exists.
 * Small subclasses replace the start-up step and the stream factories to show where a host can
 * step in.
 */
#include "engine/system/engine_system.h"

#include <gmock/gmock.h>

#include "engine/authoring/picking/screen_boxes.h"
#include "engine/core/byte_order.h"
#include "engine/core/memory_stream.h"
#include "engine/core/scope_guard.h"
#include "engine/device/texture_cache.h"
#include "engine/image/bitmap.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_refresh.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/geometry/model_maintenance.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/scene.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/scene_file/scene_file.h"
#include "engine/script/media/media_source_list.h"
#include "engine/script/media/remote_image_source.h"
#include "engine/script/morph/target_morph.h"
#include "engine/script/reader/script_reader.h"
#include "engine/script/state/script_state.h"
#include "engine/shading/nested_frame.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/scene/scene_fixture.h"
#include "tests/support/script/morph_files.h"
#include "tests/support/script/script_fixture.h"
#include "tools/scene_writer/scene_writer.h"

namespace loomcast {
namespace {

using EngineSystemTest = SceneTest;

/// With a media source.
ImageHandle AddLivePicture() {
  const ImageHandle picture = AddPicture();
  // The list takes ownership of the source and hands back a pointer, through which the source is
  // bound. A test that drops the picture can therefore look in the list to see whether its source
  // went too.
  MediaSources().Append(std::make_unique<RemoteImageSource>())->Bind(picture);
  return picture;
}

void ExpectNewScene() {
  // ElementsAre demands exactly these two objects in this order, so an object left over from
  // before the reset fails here even if the camera and light are right.
  EXPECT_THAT(CollectWalk(SceneTree()),
              testing::ElementsAre(CurrentCameraObject(), FindLightObject(LightId(0))));
  EXPECT_EQ(FindObjectByName("Ambient"), kAmbientObject);
  EXPECT_FALSE(GetSceneStatus().modified);
  EXPECT_FALSE(Script().active);
  EXPECT_TRUE(MediaSources().empty());
  EXPECT_EQ(FindSceneFault(), "");
}

TEST_F(EngineSystemTest, ResetGivesTheSceneOfStartUpButKeepsOptionsAndPictures) {
  EngineSystem engine;
  ASSERT_TRUE(engine.Initialize());
  ExpectNewScene();
  // Taken before any edit, so that the comparison after the reset covers the whole object table
  // and not just the objects the walk reaches.
  const ObjectTableSnapshot atStart = SaveObjectTable();

  AddGroup({AddBox(), CreateLight({.kind = LightKind::Spot})});
  ASSERT_TRUE(BeginScript());
  const ImageHandle picture = AddLivePicture();
  SetBackgroundPicture(picture);
  SetRenderType(RenderType::FullQuality);
  RenderSettings().shadowPlanes.wallOn = true;
  // The one change here that must outlive the reset. The bulb's setting, checked at the end, stays
  // true and shows that only the spot's was altered.
  Options().render.spot.diffuse = false;
  ASSERT_TRUE(ResetEngineState());

  ExpectNewScene();
  EXPECT_EQ(SaveObjectTable().records, atStart.records);
  EXPECT_EQ(RenderSettings().background.kind, BackgroundKind::Colour);
  EXPECT_FALSE(RenderSettings().shadowPlanes.wallOn);
  EXPECT_EQ(GetViewSettings().renderType, RenderType::Wireframe);
  // The picture stays registered although ExpectNewScene has just found the media source list
  // empty and the background no longer uses it.
  EXPECT_NE(ResolveImageHandle(picture), nullptr);
  EXPECT_FALSE(Options().render.ForLightKind(LightKind::Spot).diffuse);
  EXPECT_TRUE(Options().render.ForLightKind(LightKind::Bulb).diffuse);
}

/// A window that counts the redraws that draw on it.
class CountingWindow final : public Bitmap {
 public:
  CountingWindow() : Bitmap(PixelSize{64, 48}, PixelCode::Argb32) {}
  ImageStatus BeginRender(int renderType) override {
    // Counts the start of a render and then forwards to the bitmap, so the window still behaves as
    // a real output.
    ++redraws;
    return Bitmap::BeginRender(renderType);
  }
  int redraws = 0;
};

TEST_F(EngineSystemTest, ANewSceneKeepsTheViewsZoomedOutAndRedrawsThemOnce) {
  EngineSystem engine;
  ASSERT_TRUE(engine.Initialize());
  CountingWindow window;
  ViewRenderTarget& target = GlobalRenderTarget();
  target.AddFilterOutput(&window);
  // The target is global and holds a bare pointer to the local window. The guard is declared after
  // both window and engine, so it runs before either is destroyed, and it also undoes the size and
  // zoom that later tests would otherwise inherit.
  const ScopeGuard release([&] {
    target.ClearFilterLists();
    target.width = target.height = 0;
    SetOneThirdZoom(false);
  });
  const double zoom = GetViewZoom();
  SetOneThirdZoomAndRedraw(true);
  EXPECT_EQ(window.redraws, 1);
  EXPECT_DOUBLE_EQ(GetViewZoom(), zoom / 3);

  // Cleared so that the count of 1 below belongs to the reset alone and not to the zoom redraw
  // above.
  window.redraws = 0;
  ASSERT_TRUE(ResetEngineState());
  EXPECT_TRUE(GetViewState().oneThirdZoom);
  EXPECT_TRUE(GetViewState().autoRedraw);
  EXPECT_DOUBLE_EQ(GetViewZoom(), zoom / 3);
  // The zoom goes off and on again around the reset without a redraw; the new scene is drawn.
  EXPECT_EQ(window.redraws, 1);
}

TEST_F(EngineSystemTest, ScriptHearsOfTheSceneWhileTheEngineLives) {
  // Declared outside the block so that the handle can still be tried after the engine's destructor
  // has run.
  ImageHandle picture;
  {
    EngineSystem engine;
    ASSERT_TRUE(engine.Initialize());
    ASSERT_TRUE(BeginScript());
    // The box is added after BeginScript, so a first motion record on it shows that the script was
    // told of the new object.
    EXPECT_TRUE(GetSceneObject(AddBox()).firstMotionRecord);
    picture = AddLivePicture();
  }
  EXPECT_TRUE(MediaSources().empty());
  EXPECT_EQ(InstalledHooks().observer, nullptr);
  EXPECT_FALSE(Script().active);
  EXPECT_TRUE(SceneTree().empty());
  EXPECT_EQ(ResolveImageHandle(picture), nullptr);
}

TEST_F(EngineSystemTest, NestedFramesRenderWhileTheEngineLives) {
  {
    EngineSystem engine;
    ASSERT_TRUE(engine.Initialize());
    EXPECT_NE(InstalledNestedFrameRenderer(), nullptr);
  }
  EXPECT_EQ(InstalledNestedFrameRenderer(), nullptr);
}

TEST_F(EngineSystemTest, PurgeSparesUsedPicturesTheBackgroundAndTheForeground) {
  EngineSystem engine;
  ASSERT_TRUE(engine.Initialize());
  const ImageHandle unused = AddLivePicture(), used = AddLivePicture();
  const ImageHandle background = AddPicture(), foreground = AddPicture();
  // Set by hand in place of a real user. The background and foreground get no such count, so they
  // must be spared for their place in the render settings.
  ResolveImageHandle(used)->TextureCache().useCount = 1;
  RenderSettings().background.picture = background;
  RenderSettings().foreground.picture = foreground;

  engine.PurgeImagesAndTextures();

  EXPECT_EQ(ResolveImageHandle(unused), nullptr);
  for (ImageHandle kept : {used, background, foreground}) EXPECT_TRUE(ResolveImageHandle(kept));
  // Two sources were added; the one bound to the unused picture must go with it, leaving the used
  // picture's source at index 0.
  ASSERT_EQ(MediaSources().size(), 1u);
  EXPECT_EQ(MediaSources().NodeAt(0)->Image(), used);
}

TEST_F(EngineSystemTest, EditsAndPurgesReachTheHostsDevice) {
  EngineSystem engine;
  ASSERT_TRUE(engine.Initialize());
  SetUpStage();
  AttachedDevice device(kOpenGLWindow);
  EXPECT_TRUE(Device().IsRenderDeviceEnabled());
  EXPECT_THAT(device.BuildAndPaint().FromCentre(20, 20), IsColour(kBackdropColour));

  // From here on nobody but the scene asks the device to build or paint.
  const ImageHandle picture = AddPicture();
  // The panel spans -40 to 40 both ways, and the samples below are taken 20 off the centre, so
  // there is one in each quarter of the picture.
  SelectAndMakeCurrent(AddPanels({{{-40, -40}, {40, 40}, {}, picture}}));
  RefreshObjectAfterEdit(DeviceData::Rebuild);
  EXPECT_THAT(QuartersOf(device.Window()->Capture(), 20, 20), AreQuarters(kFourColours));

  DeleteSelectedObjects({.eraseFirst = true});
  // Deleting the last object that shows the picture does not drop its device texture; the purge
  // does.
  EXPECT_NE(DeviceTextures().FindDeviceTexture(picture), nullptr);
  engine.PurgeImagesAndTextures();
  EXPECT_EQ(DeviceTextures().FindDeviceTexture(picture), nullptr);

  engine.DestroyGlobals();
  EXPECT_FALSE(Device().IsRenderDeviceEnabled());
}

class HostEngine : public EngineSystem {
 public:
  explicit HostEngine(bool starts) : starts_(starts) {}

 private:
  bool CreateGlobals() override {
    // With starts_ false the base is not called at all, so a refused start leaves the existing
    // scene alone. The option is set after the base call, since a plain engine's start leaves it
    // false and would undo an earlier setting.
    if (!starts_ || !EngineSystem::CreateGlobals()) return false;
    Options().engine.usePlaceholderPictures = true;
    return true;
  }

  bool starts_;
};

/// A host's engine that makes the file streams itself, or has none to give, and counts them.
class StreamCountingEngine final : public EngineSystem {
 public:
  std::unique_ptr<FileStream> CreateSceneStream() override { return Count(scene); }
  std::unique_ptr<FileStream> CreateScriptStream() override { return Count(script); }
  std::unique_ptr<FileStream> CreateObjectStream() override { return Count(object); }

  bool givesStreams = true;
  int scene = 0;
  int script = 0;
  int object = 0;

 private:
  std::unique_ptr<FileStream> Count(int& count) {
    // Counted before the choice, so a request that is answered with null counts as well.
    ++count;
    return givesStreams ? std::make_unique<FileStream>() : nullptr;
  }
};

TEST_F(EngineSystemTest, TheReadersGetTheirFileStreamsFromTheEngine) {
  TempFolder folder;
  const FilePath scene = FilePath::From(folder.Write("a.scn", scene_writer::Encode({})));
  // The contents are invalid on purpose: the morph fails in both rounds, and only the counters
  // tell whether a stream was asked for.
  const FilePath target = FilePath::From(folder.Write("b.obf", "not an object file"));
  MemoryStream beginPositions(AsBytes("BegPosition \"missing\"\n"));

  StreamCountingEngine engine;
  ASSERT_TRUE(engine.Initialize());
  const ObjectId sheet = AddSplineSheet("Sheet");
  for (const bool givesStreams : {true, false}) {
    SCOPED_TRACE(givesStreams);
    engine.givesStreams = givesStreams;
    EXPECT_EQ(OpenSceneFile(scene), givesStreams);
    EXPECT_EQ(LoadSceneFileByPath(scene), givesStreams);
    EXPECT_FALSE(MorphShapeToObjectFile(sheet, 0.5, target));
    // Both rounds read the same stream, so each must start from its beginning.
    beginPositions.SeekRead(0);
    EXPECT_FALSE(ReadScript(beginPositions));
  }
  // Opening and loading each ask for one scene stream, in two rounds: 2 x 2 = 4. The morph and the
  // script ask once a round, which gives 2 each.
  EXPECT_EQ(engine.scene, 4);
  EXPECT_EQ(engine.object, 2);
  EXPECT_EQ(engine.script, 2);

  // Once the engine is gone, the readers make plain streams.
  engine.DestroyGlobals();
  // The engine object still has givesStreams false from the last round, so success here, with the
  // count still at 4, shows that it was not asked.
  EXPECT_TRUE(OpenSceneFile(scene));
  EXPECT_EQ(engine.scene, 4);
}

TEST_F(EngineSystemTest, HostChoosesTheOptionsOrStopsTheStart) {
  const ObjectId box = AddBox();
  EXPECT_FALSE(HostEngine(false).Initialize());
  EXPECT_TRUE(GetSceneObject(box).IsInUse(ObjectType::Mesh));

  // Each engine here is a temporary that is gone by the end of its line. The option outlives it,
  // until the next plain start puts it back to false.
  EXPECT_TRUE(HostEngine(true).Initialize());
  EXPECT_TRUE(Options().engine.usePlaceholderPictures);
  EXPECT_TRUE(EngineSystem().Initialize());
  EXPECT_FALSE(Options().engine.usePlaceholderPictures);
}

TEST_F(EngineSystemTest, ResetWithoutMemorySaysSoAndCanBeRepeated) {
  EngineSystem engine;
  ASSERT_TRUE(engine.Initialize());
  const int failures = FailEachAllocation([] {}, ResetEngineState,
                                          [](bool done) {
                                            // The short circuit runs a second reset only when the
                                            // first one failed, so both ways end in the same new
                                            // scene.
                                            ASSERT_TRUE(done || ResetEngineState());
                                            ExpectNewScene();
                                          });
  // Without this the test would pass even if no allocation had ever been made to fail.
  EXPECT_GT(failures, 0);
}

TEST_F(EngineSystemTest, InstallsTheAuthoringServicesThatTheSceneCalls) {
  EngineSystem engine;
  ASSERT_TRUE(engine.Initialize());
  EXPECT_EQ(InstalledHooks().authoring, &engine.Authoring());

  // Deleting journals the object, and the selection gets a screen box to repaint.
  const ObjectId box = AddBox();
  SelectAndMakeCurrent(box);
  // The viewport sets where window coordinates flip.
  SetViewportRect(Viewport::OfSize(320, 200));
  const PixelRect screen = RefreshScreenBox(box);
  EXPECT_EQ(Authoring().ObjectScreenRect(box, 0)->top, 200 - screen.bottom);
  // value_or turns a missing rectangle into an empty one, so its absence is a failed expectation
  // and not an exception.
  EXPECT_FALSE(Authoring().SelectionScreenRect(0).value_or(PixelRect()).IsEmpty());

  // A new viewport makes every box stale, and the rectangles flip about its height.
  SetViewportRect(Viewport::OfSize(640, 480));
  // Both rectangles are asked for before the boxes are invalidated by hand, so they must already
  // follow the new viewport. The boxes computed afterwards serve as the reference.
  const PixelRect rect = Authoring().ObjectScreenRect(box, 0).value();
  const PixelRect selection = Authoring().SelectionScreenRect(0).value();
  Selection().InvalidateAllScreenBoxes();
  const PixelRect fresh = RefreshScreenBox(box);
  EXPECT_NE(fresh, screen);
  // The flip swaps top and bottom: a box from top 200 to bottom 300 becomes 480 - 300 = 180 to 480
  // - 200 = 280.
  EXPECT_EQ(rect, (PixelRect{fresh.left, 480 - fresh.bottom, fresh.right, 480 - fresh.top}));
  EXPECT_EQ(selection, rect);
  DeleteSelectedObjects({.journal = true});
  const auto buffers = engine.Authoring().Journal().Buffers();
  ASSERT_FALSE(buffers.empty());
  EXPECT_EQ(LoadLittle<int32_t>(buffers.front().data() + 4), 53);

  engine.DestroyGlobals();
  EXPECT_EQ(InstalledHooks().authoring, nullptr);
}

TEST_F(EngineSystemTest, WindowRectanglesFlipAboutTheViewportFromTheStart) {
  const auto expectFlippedAbout = [](ObjectId box, int height) {
    Selection().InvalidateAllScreenBoxes();
    const PixelRect screen = RefreshScreenBox(box);
    // An empty box would make the comparison below say little. The assertion leaves only this
    // lambda, so the calling test goes on.
    ASSERT_FALSE(screen.IsEmpty());
    EXPECT_EQ(Authoring().ObjectScreenRect(box, 0),
              (PixelRect{screen.left, height - screen.bottom, screen.right, height - screen.top}));
  };
  // No viewport call: a fresh engine has the reference viewport.
  EngineSystem engine;
  ASSERT_TRUE(engine.Initialize());
  ASSERT_EQ(GetViewportRect(), Viewport::OfSize(640, 480));
  expectFlippedAbout(AddBox(), 480);

  // A new scene puts the reference viewport back, and the boxes follow it.
  SetViewportRect(Viewport::OfSize(320, 200));
  expectFlippedAbout(AddBox(), 200);
  ASSERT_TRUE(ResetEngineState());
  // The reset emptied the scene, so a new box is needed to measure with.
  expectFlippedAbout(AddBox(), 480);

  // So does a reset of the services themselves.
  SetViewportRect(Viewport::OfSize(320, 200));
  engine.Authoring().Reset();
  // Still 200 and not 480: resetting the services alone does not bring back the reference
  // viewport, and the flip stays in step with the one that is set.
  expectFlippedAbout(AddBox(), 200);
  engine.DestroyGlobals();
}

bool IsDrawn(Bitmap& frame, Vec2 screen) {
  const int x = static_cast<int>(screen.x);
  // Screen y counts up from the bottom while rows count down from the top: in a frame 480 high, y
  // 0 is row 479 and y 479 is row 0.
  const int row = frame.GetSize().height - 1 - static_cast<int>(screen.y);
  if (x < 0 || x >= frame.GetSize().width || row < 0 || row >= frame.GetSize().height) return false;
  // Alpha is masked out, so a pixel that differs from a cleared one only in alpha counts as not
  // drawn.
  return AsPixels(frame.RowAddress(row))[x].WithAlpha(0) != Pixel();
}

int CountDrawn(const Bitmap& frame) {
  const auto pixels = AsPixels(frame.GetPixelBuffer());
  return static_cast<int>(
      std::ranges::count_if(pixels, [](Pixel p) { return p.WithAlpha(0) != Pixel(); }));
}

TEST_F(EngineSystemTest, IconsAndPathsLandOnTheTargetThatTheViewsShow) {
  EngineSystem engine;
  ASSERT_TRUE(engine.Initialize());
  Bitmap frame{{640, 480}, PixelCode::Argb32};
  GlobalRenderTarget().AddFilterOutput(&frame);
  const ScopeGuard detach([] { GlobalRenderTarget().RemoveLastOutput(); });
  SetViewportRect(Viewport::OfSize(640, 480));
  GetViewSettings().authoringView = true;

  // The redraw after an edit of a light draws its icon.
  const ObjectId light =
      CreateLight(LightRecord{.localPosition = {0, 0, 0}, .localTarget = {0, 50, 0}});
  GetSceneObject(light).colour = {255, 0, 0, 0};
  SetCurrentObject(light);
  RedrawForUpdate(UpdateCode::Object);
  EXPECT_GT(CountDrawn(frame), 0);

  // A traced path is drawn where its points lie.
  frame.Clear({});
  const ObjectId box = Named("Box", AddBox({{1, 1, 1}, {3, 5, 7}}));
  GetSceneObject(box).colour = {255, 0, 0, 0};
  ASSERT_TRUE(ReadScriptText(ObjectBlock("Box", {"Move|DELTA 30 0 0", "Move|DELTA 0 40 10"})));
  for (ObjectId object : ObjectsInUse()) {
    // Sets the flag on the box and clears it on all other objects in use, so that no other path is
    // asked for.
    GetSceneObject(object).flags.Set(ObjectFlag::HasMotionPath, object == box);
  }
  GetViewSettings().motionPathsShown = true;
  engine.Authoring().Paths().UpdatePathDisplay();
  const std::vector<PathPoint>* points = engine.Authoring().Paths().PathPoints(box, 0);
  ASSERT_NE(points, nullptr);
  // With no points the final comparison would be 0 against 0 and prove nothing.
  ASSERT_FALSE(points->empty());
  const auto drawn = std::ranges::count_if(*points, [&](const PathPoint& point) {
    return IsDrawn(frame, {point.screen.x, point.screen.y});
  });
  // Every point must land on a drawn pixel; one that falls outside the frame counts as missing.
  EXPECT_EQ(size_t(drawn), points->size());
}

}  // namespace
}  // namespace loomcast
