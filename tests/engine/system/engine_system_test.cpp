#include "engine/system/engine_system.h"

#include <gmock/gmock.h>

#include "engine/device/texture_cache.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_refresh.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/geometry/model_maintenance.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/scene.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/script/media/media_source_list.h"
#include "engine/script/media/remote_image_source.h"
#include "engine/script/state/script_state.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

using EngineSystemTest = SceneTest;

/// With a media source.
ImageHandle AddLivePicture() {
  const ImageHandle picture = AddPicture();
  MediaSources().Append(std::make_unique<RemoteImageSource>())->Bind(picture);
  return picture;
}

void ExpectNewScene() {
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
  const ObjectTableSnapshot atStart = SaveObjectTable();

  AddGroup({AddBox(), CreateLight({.kind = LightKind::Spot})});
  ASSERT_TRUE(BeginScript());
  const ImageHandle picture = AddLivePicture();
  SetBackgroundPicture(picture);
  SetRenderType(RenderType::FullQuality);
  RenderSettings().shadowPlanes.wallOn = true;
  Options().render.spot.diffuse = false;
  ASSERT_TRUE(ResetEngineState());

  ExpectNewScene();
  EXPECT_EQ(SaveObjectTable().records, atStart.records);
  EXPECT_EQ(RenderSettings().background.kind, BackgroundKind::Colour);
  EXPECT_FALSE(RenderSettings().shadowPlanes.wallOn);
  EXPECT_EQ(GetViewSettings().renderType, RenderType::Wireframe);
  EXPECT_NE(ResolveImageHandle(picture), nullptr);
  EXPECT_FALSE(Options().render.ForLightKind(LightKind::Spot).diffuse);
  EXPECT_TRUE(Options().render.ForLightKind(LightKind::Bulb).diffuse);
}

TEST_F(EngineSystemTest, ScriptHearsOfTheSceneWhileTheEngineLives) {
  ImageHandle picture;
  {
    EngineSystem engine;
    ASSERT_TRUE(engine.Initialize());
    ASSERT_TRUE(BeginScript());
    EXPECT_TRUE(GetSceneObject(AddBox()).firstMotionRecord);
    picture = AddLivePicture();
  }
  EXPECT_TRUE(MediaSources().empty());
  EXPECT_EQ(InstalledHooks().observer, nullptr);
  EXPECT_FALSE(Script().active);
  EXPECT_TRUE(SceneTree().empty());
  EXPECT_EQ(ResolveImageHandle(picture), nullptr);
}

TEST_F(EngineSystemTest, PurgeSparesUsedPicturesTheBackgroundAndTheForeground) {
  EngineSystem engine;
  ASSERT_TRUE(engine.Initialize());
  const ImageHandle unused = AddLivePicture(), used = AddLivePicture();
  const ImageHandle background = AddPicture(), foreground = AddPicture();
  ResolveImageHandle(used)->TextureCache().useCount = 1;
  RenderSettings().background.picture = background;
  RenderSettings().foreground.picture = foreground;

  engine.PurgeImagesAndTextures();

  EXPECT_EQ(ResolveImageHandle(unused), nullptr);
  for (ImageHandle kept : {used, background, foreground}) EXPECT_TRUE(ResolveImageHandle(kept));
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
  SelectAndMakeCurrent(AddPanels({{{-40, -40}, {40, 40}, {}, picture}}));
  RefreshObjectAfterEdit(DeviceData::Rebuild);
  EXPECT_THAT(QuartersOf(device.Window()->Capture(), 20, 20), AreQuarters(kFourColours));

  DeleteSelectedObjects({.eraseFirst = true});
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
    if (!starts_ || !EngineSystem::CreateGlobals()) return false;
    Options().engine.usePlaceholderPictures = true;
    return true;
  }

  bool starts_;
};

TEST_F(EngineSystemTest, HostChoosesTheOptionsOrStopsTheStart) {
  const ObjectId box = AddBox();
  EXPECT_FALSE(HostEngine(false).Initialize());
  EXPECT_TRUE(GetSceneObject(box).IsInUse(ObjectType::Mesh));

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
                                            ASSERT_TRUE(done || ResetEngineState());
                                            ExpectNewScene();
                                          });
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace loomcast
