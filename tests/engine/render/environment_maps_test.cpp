// A reflective sphere inside a cube of six colours: the redraw's preparation renders the sphere's
// panorama and writes its coordinates, and the panorama's pixel at each coordinate must be the
// face that the reflected ray, worked out here in world space, meets.
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <ranges>
#include <vector>

#include "engine/core/memory_block.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_handle.h"
#include "engine/image/image_registry.h"
#include "engine/render/environment/environment_maps.h"
#include "engine/render/environment/picture_lines.h"
#include "engine/render/environment/scanline_nested_frames.h"
#include "engine/render/frame_control.h"
#include "engine/render/render_to_picture.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/mesh_measures.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/shading/render_passes.h"
#include "platform/file_system.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/render/coloured_room.h"
#include "tests/support/render/textured_sphere.h"

namespace loomcast {
namespace {

constexpr Vec3d kEye{0, 0, 600};
constexpr float kSphereRadius = 50;

/// A smooth sphere round the origin, every face a layer of each of `materials`.
ObjectId AddReflectiveSphere(const std::vector<MaterialId>& materials) {
  const ObjectId sphere = AddTexturedSphere(kSphereRadius, 16, 10, materials);
  ObjectRecord& record = GetSceneObject(sphere);
  record.shadingMode = ShadingMode::PerVertex;
  record.highlightStrength = 0;
  return sphere;
}

class EnvironmentMaps : public DeviceTest {
 protected:
  EnvironmentMaps() {
    SetNestedFrameRenderer(&nestedFrames);
    SetCameraLens(1);
    SetCameraEyeAndTarget({.eye = kEye.As<float>(), .target = {}});
    UpdateProjection();
    room = AddColouredRoom(900);
    picture = GetImageRegistry().RegisterImage(
        std::make_unique<Bitmap>(PixelSize{4, 4}, PixelCode::Argb32));
    material = AddMaterial({}, {.picture = picture,
                                .mappingKind = MappingKind::RenderedEnvironment,
                                .amount = MaterialRecord::kFullAmount});
    sphere = AddReflectiveSphere({material});
    MaterialRecord record = *ReadMaterialRecord(material);
    record.owner = sphere;
    EXPECT_TRUE(WriteMaterialRecord(material, record));
    bitmap = std::make_unique<Bitmap>(kTargetSize, PixelCode::Argb32);
    target.AddFilterOutput(bitmap.get());
  }
  ~EnvironmentMaps() override {
    SetNestedFrameRenderer(nullptr);
    SetRenderType(RenderType::Wireframe);
  }

  RedrawResult Redraw() {
    SetRenderType(RenderType::FullQuality);
    return target.Render();
  }
  /// Moves the panorama onto a second sphere that carries a sphere map of `mapPicture` on every
  /// face with it, and lets the redraw's count pair the two: the owner says that it uses a sphere
  /// map.
  MaterialId PairWithASphereMap(ImageHandle mapPicture) {
    GetSceneObject(sphere).flags.Clear(ObjectFlag::Visible);
    const MaterialId sphereMap =
        AddMaterial({}, {.picture = mapPicture, .mappingKind = MappingKind::EnvironmentSphere});
    sphere = AddReflectiveSphere({material, sphereMap});
    GetSceneObject(sphere).flags.Set(ObjectFlag::UsesSphereMap);
    for (const MaterialId m : {material, sphereMap}) {
      MaterialRecord record = *ReadMaterialRecord(m);
      record.owner = sphere;
      EXPECT_TRUE(WriteMaterialRecord(m, record));
    }
    return sphereMap;
  }
  const Bitmap& Panorama() const { return *dynamic_cast<Bitmap*>(ResolveImageHandle(picture)); }
  std::vector<Pixel> PanoramaPixels() const {
    const std::span<const Pixel> pixels = AsPixels(Panorama().GetPixelBuffer());
    return {pixels.begin(), pixels.end()};
  }

  ScanlineNestedFrames nestedFrames;
  ImageHandle picture;
  ObjectId room;
  MaterialId material;
  ObjectId sphere;
  std::unique_ptr<Bitmap> bitmap;
  ViewRenderTarget target;
};

TEST_F(EnvironmentMaps, TheSphereSeesInItsPanoramaWhatTheReflectedRaysMeet) {
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  const PixelSize size = Panorama().GetSize();
  ASSERT_EQ(size, (PixelSize{kTargetSize.width, kTargetSize.width / 2}));
  const std::vector<Pixel> panorama = PanoramaPixels();

  const ModelId model = GetSceneObject(sphere).Model();
  const MeshView mesh = ModelMesh(model);
  int checked = 0;
  for (const CornerRecord& corner : mesh.corners) {
    const Vec3d p = mesh.vertices[corner.vertex].As<double>();
    const Vec3d n = p / kSphereRadius;
    const Vec3d toEye = Normalized(kEye - p);
    if (Dot(n, toEye) < 0.3) continue;  // the part that the eye sees, away from the rim
    // The reflected ray meets the environment sphere, three radii out, at q; from the centre, the
    // panorama sees q along e.
    const Vec3d d = Normalized(n * (2 * Dot(toEye, n)) - toEye);
    const double t = 3 * kSphereRadius - Dot(d, p) + 1;
    const Vec3d e = Normalized(p + d * t);
    const Pixel expected = kRoomColours[WallSeenAlong(e)];

    const TextureCoordRecord& c = mesh.textureCoords[corner.firstTextureCoord];
    const int column = std::clamp((c.u & 0xFFFF) * size.width / 65536, 0, size.width - 1);
    const int line = std::clamp(c.v * size.height / 65536, 0, size.height - 1);
    const int row = size.height - 1 - line;
    Pixel got = panorama[static_cast<size_t>(row * size.width + column)];
    got.alpha = expected.alpha;
    if (DegreesFromAnEdge(e) < 4) continue;  // a vertex normal's smoothing may take it across
    ++checked;
    EXPECT_EQ(got, expected) << p.x << ", " << p.y << ", " << p.z;
  }
  EXPECT_GT(checked, 100);

  // A face whose corners lie on both sides of the seam goes round once more on its small side,
  // marked, so that its coordinates run on across the seam.
  int wrapped = 0;
  for (size_t p = 0; p < mesh.polygons.size(); ++p) {
    std::vector<int64_t> us;
    bool marked = false;
    for (size_t c = 4 * p; c < 4 * p + 4; ++c) {
      const int32_t u = mesh.textureCoords[mesh.corners[c].firstTextureCoord].u;
      marked |= u < 0;
      us.push_back(static_cast<uint32_t>(u) & 0x7FFFFFFF);
    }
    if (!marked) continue;
    ++wrapped;
    EXPECT_LT(std::ranges::max(us) - std::ranges::min(us), 0x8000) << p;
    EXPECT_GE(std::ranges::min(us), 0x8000) << p;
  }
  EXPECT_GT(wrapped, 0);
}

TEST_F(EnvironmentMaps, APictureOutputsPanoramaGoesThroughTheHostsDescriptorRowForRow) {
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  const std::vector<Pixel> asOutput = PanoramaPixels();
  std::ranges::fill(
      AsMutablePixels(dynamic_cast<Bitmap*>(ResolveImageHandle(picture))->GetPixelBuffer()),
      Pixel{});
  PictureOutputHost& host = GetPictureOutputHost();
  const ScopedValue passesToPicture(host.passesToPicture, true);
  const ScopedValue environment(host.environment);
  host.environment = {.width = 320, .height = 200, .background = OutputBackground::File};
  RenderSettings().flags.Set(SceneRenderFlag::OutputSizedPasses);
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  // The room is closed all round: nothing of the background shows either way.
  EXPECT_EQ(PanoramaPixels(), asOutput);
  EXPECT_EQ(host.environment.background, OutputBackground::Plain);
  EXPECT_EQ((PixelSize{host.environment.width, host.environment.height}), (PixelSize{320, 200}));
}

TEST_F(EnvironmentMaps, PairedWithASphereMapThePanoramaLiesOverItsPictureStretched) {
  // No room: all that the panorama shows is what lies behind it.
  GetSceneObject(room).flags.Clear(ObjectFlag::Visible);
  constexpr PixelSize kMapSize{4, 2};
  auto map = std::make_unique<Bitmap>(kMapSize, PixelCode::Argb32);
  const std::span<Pixel> mapPixels = AsMutablePixels(map->GetPixelBuffer());
  for (size_t i = 0; i < mapPixels.size(); ++i) {
    mapPixels[i] = Pixel::FromRgb(static_cast<int>(30 * i), 200 - static_cast<int>(20 * i),
                                  static_cast<int>(i % 2) * 255, 255 - static_cast<int>(i));
  }
  const std::vector<Pixel> colours(mapPixels.begin(), mapPixels.end());
  const MaterialId sphereMap = PairWithASphereMap(GetImageRegistry().RegisterImage(std::move(map)));

  ASSERT_EQ(Redraw(), RedrawResult::Done);
  EXPECT_EQ(ReadMaterialRecord(material)->partner, sphereMap);
  EXPECT_EQ(ReadMaterialRecord(sphereMap)->partner, material);
  // Each pixel of the map is a block of the panorama: the same place in both pictures, so that a
  // direction finds the same pixel in either.
  const PixelSize size = Panorama().GetSize();
  ASSERT_EQ(size, (PixelSize{kTargetSize.width, kTargetSize.width / 2}));
  const std::vector<Pixel> panorama = PanoramaPixels();
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const int mapX = x * kMapSize.width / size.width;
      const int mapY = y * kMapSize.height / size.height;
      ASSERT_EQ(panorama[static_cast<size_t>(y * size.width + x)],
                colours[static_cast<size_t>(mapY * kMapSize.width + mapX)])
          << x << ", " << y;
    }
  }

  // Unpaired, or paired with a sphere map that has no picture, it lies over clear black.
  MaterialRecord withoutPicture = *ReadMaterialRecord(sphereMap);
  withoutPicture.picture = {};
  ASSERT_TRUE(WriteMaterialRecord(sphereMap, withoutPicture));
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  EXPECT_THAT(PanoramaPixels(), testing::Each(Pixel{}));
  GetSceneObject(sphere).flags.Clear(ObjectFlag::UsesSphereMap);
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  EXPECT_FALSE(ReadMaterialRecord(material)->partner);
  EXPECT_THAT(PanoramaPixels(), testing::Each(Pixel{}));
}

TEST_F(EnvironmentMaps, APassWritesTheHostsFileOrItsOwnPictureWhenTheHostNamesNone) {
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  const std::vector<Pixel> reference = PanoramaPixels();
  const auto clearPanorama = [&] {
    std::ranges::fill(
        AsMutablePixels(dynamic_cast<Bitmap*>(ResolveImageHandle(picture))->GetPixelBuffer()),
        Pixel{});
  };
  clearPanorama();
  const TempFolder folder;
  PictureOutputHost& host = GetPictureOutputHost();
  const ScopedValue passesToPicture(host.passesToPicture, true);
  const ScopedValue environment(host.environment);
  RenderSettings().flags.Set(SceneRenderFlag::OutputSizedPasses);

  // A file that opens takes the rows; the picture is left alone.
  host.environment = {.outputFile = folder.PathOf("panorama.tga"), .width = 320, .height = 200};
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  Bitmap file(host.environment.outputFile);
  ASSERT_EQ(file.LoadFromSourceFile(), ImageStatus::Done);
  EXPECT_EQ(file.GetSize(), Panorama().GetSize());
  const std::span<const Pixel> written = AsPixels(file.GetPixelBuffer());
  EXPECT_TRUE(std::ranges::equal(written, reference));
  EXPECT_THAT(PanoramaPixels(), testing::Each(Pixel{}));

  // One in a folder that is not there fails the pass: nothing is written anywhere, and the passes
  // and the descriptor are as they were.
  host.environment.outputFile = folder.PathOf("missing\\panorama.tga");
  (void)Redraw();
  EXPECT_THAT(PanoramaPixels(), testing::Each(Pixel{}));
  EXPECT_FALSE(FileExists(host.environment.outputFile));
  const RenderPasses& passes = GetRenderPasses();
  EXPECT_FALSE(passes.environmentPass || passes.environmentMapsInProgress || passes.mirrorPass);
  EXPECT_EQ(passes.viewMode, ViewMode::PlainFrame);
  EXPECT_TRUE(GetSceneObject(sphere).IsVisible());
  EXPECT_EQ((PixelSize{host.environment.width, host.environment.height}), (PixelSize{320, 200}));
  EngineStopFlag::Clear();

  // With no file named, the pass renders into the panorama's own picture.
  host.environment.outputFile.clear();
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  EXPECT_EQ(PanoramaPixels(), reference);

  // A frame of its own, outside the passes, has no picture to go to.
  clearPanorama();
  EXPECT_EQ(RenderFrameToPicture(host.environment), PictureRenderStatus::NoOutputName);
  EXPECT_THAT(PanoramaPixels(), testing::Each(Pixel{}));
}

TEST_F(EnvironmentMaps, AFailedPreparationPutsTheHostsOutputBackToItsSettings) {
  const TempFolder folder;
  PictureOutputHost& host = GetPictureOutputHost();
  const ScopedValue settings(host.settings);
  const ScopedValue output(host.output);
  // The host asks for no kind of output: after a reset, its record is the target's frame in 32
  // bits over the plain background, into the file that the settings name.
  host.settings = {.fileFlags = 1, .folder = folder.PathOf(), .name = "a.tga"};
  const OutputDescriptor stale{.outputFile = "stale.tga",
                               .width = 7,
                               .height = 5,
                               .background = OutputBackground::Picture,
                               .format = PixelCode::Rgb24};
  const OutputDescriptor reset{.outputFile = folder.PathOf() + "a.tga",
                               .width = kTargetSize.width,
                               .height = kTargetSize.height,
                               .fileFlags = 1};
  const auto frame = [&] {
    const std::span<const Pixel> pixels = AsPixels(bitmap->GetPixelBuffer());
    return std::vector<Pixel>(pixels.begin(), pixels.end());
  };
  SetRenderType(RenderType::Wireframe);
  ASSERT_EQ(target.Render(), RedrawResult::Done);
  const std::vector<Pixel> wireframe = frame();
  // Without a renderer for the panorama's frame, the preparation fails and the views are drawn in
  // wireframe; a region render keeps the record all the same.
  const PixelRect aroundTheSphere{70, 45, 130, 105};
  struct Case {
    const char* what;
    bool panoramaRenders;
    std::optional<PixelRect> region;
    const OutputDescriptor& expected;
  };
  const Case cases[] = {
      {"failed", false, std::nullopt, reset},
      {"failed in a region", false, aroundTheSphere, stale},
      {"prepared", true, std::nullopt, stale},
  };
  for (const Case& c : cases) {
    SetNestedFrameRenderer(c.panoramaRenders ? &nestedFrames : nullptr);
    host.output = stale;
    target.region = c.region;
    ASSERT_EQ(Redraw(), RedrawResult::Done) << c.what;
    if (!c.region) {
      EXPECT_EQ(frame() == wireframe, !c.panoramaRenders) << c.what;
    }
    const OutputDescriptor& record = host.output;
    EXPECT_EQ(record.outputFile, c.expected.outputFile) << c.what;
    EXPECT_EQ((PixelSize{record.width, record.height}),
              (PixelSize{c.expected.width, c.expected.height}))
        << c.what;
    EXPECT_EQ(record.background, c.expected.background) << c.what;
    EXPECT_EQ(record.format, c.expected.format) << c.what;
    EXPECT_EQ(record.fileFlags, c.expected.fileFlags) << c.what;
  }
  target.region.reset();
  // The record renders as the host asked: a file of the target's size.
  SetRenderType(RenderType::Shaded);
  ASSERT_EQ(RenderFrameToPicture(reset), PictureRenderStatus::Done);
  Bitmap written(reset.outputFile);
  ASSERT_EQ(written.LoadFromSourceFile(), ImageStatus::Done);
  EXPECT_EQ(written.GetSize(), kTargetSize);
}

TEST_F(EnvironmentMaps, EveryFailureRestoresThePassesAndTheNextRedrawIsRight) {
  // Paired with a sphere map of many colours, whose picture is stretched behind the panorama
  // first; the room gives way to one box, so that the map shows round it and a pairing or a
  // stretch lost after a failure changes the panorama.
  auto map = std::make_unique<Bitmap>(PixelSize{8, 4}, PixelCode::Argb32);
  const std::span<Pixel> mapPixels = AsMutablePixels(map->GetPixelBuffer());
  for (size_t i = 0; i < mapPixels.size(); ++i) {
    mapPixels[i] = Pixel::FromRgb(40 + static_cast<int>(6 * i), 230 - static_cast<int>(5 * i),
                                  static_cast<int>(i % 4) * 60);
  }
  const MaterialId sphereMap = PairWithASphereMap(GetImageRegistry().RegisterImage(std::move(map)));
  GetSceneObject(room).flags.Clear(ObjectFlag::Visible);
  constexpr Pixel kPanel = Pixel::FromRgb(250, 10, 10);
  (void)AddUnlitMesh({{-300, -100, -400}, {-300, 100, -400}, {300, 100, -400}, {300, -100, -400}},
                     {{0, 1, 2, 3}}, {kPanel});
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  const std::vector<Pixel> reference = PanoramaPixels();
  ASSERT_EQ(ReadMaterialRecord(material)->partner, sphereMap);
  EXPECT_TRUE(std::ranges::any_of(reference, [&](Pixel p) {
    return p.red == kPanel.red && p.green == kPanel.green && p.blue == kPanel.blue;
  }));
  EXPECT_THAT(reference, testing::Contains(Pixel::FromRgb(40, 230, 0)));
  const Viewport viewport = GetViewportRect();
  const auto expectRestored = [&](int nth) {
    const RenderPasses& passes = GetRenderPasses();
    EXPECT_FALSE(passes.environmentPass || passes.environmentMapsInProgress ||
                 passes.mirrorRenderActive)
        << nth;
    EXPECT_EQ(passes.viewMode, ViewMode::PlainFrame) << nth;
    EXPECT_TRUE(GetSceneObject(sphere).IsVisible()) << nth;
    EXPECT_EQ(GetViewportRect(), viewport) << nth;
  };
  for (int nth = 1; nth < 400; ++nth) {
    bool injected;
    {
      ScopedAllocationFailure failure(nth);
      (void)Redraw();
      injected = failure.HasFailed();
    }
    if (!injected) break;
    expectRestored(nth);
    EngineStopFlag::Clear();
    ASSERT_EQ(Redraw(), RedrawResult::Done) << nth;
    ASSERT_EQ(PanoramaPixels(), reference) << "after failing " << nth;
  }
  int aborts = 0;
  for (int nth = 1; nth < 300; ++nth) {
    bool aborted;
    {
      ScopedAbortAtPoll abort(nth);
      (void)Redraw();
      aborted = abort.HasAborted();
    }
    if (!aborted) break;
    ++aborts;
    expectRestored(nth);
    EngineStopFlag::Clear();
    ASSERT_EQ(Redraw(), RedrawResult::Done) << nth;
    ASSERT_EQ(PanoramaPixels(), reference) << "after abort " << nth;
  }
  EXPECT_GT(aborts, 2);
}

TEST_F(EnvironmentMaps, TheCountPairsASphereMapWithARenderedReflectionThatLiesOverItsOwnerAlike) {
  RenderSettings().flags.Set(SceneRenderFlag::SceneReflections);
  const ImageHandle other = GetImageRegistry().RegisterImage(
      std::make_unique<Bitmap>(PixelSize{8, 4}, PixelCode::Argb32));
  struct Case {
    const char* name;
    bool wholeModels;     ///< Both materials over whole models, else on the faces.
    bool mapShared;       ///< The sphere map alone is applied to several objects.
    bool samePicture;     ///< The sphere map has the panorama's own picture.
    bool facesCarryBoth;  ///< The faces are marked as carrying both kinds of reflection.
    bool renderedLinked;  ///< The panorama lies over the sphere map.
    bool sphereLinked;    ///< The sphere map is prepared with the panorama.
    int spheres;          ///< Sphere maps counted.
  };
  for (const Case& c : {
           Case{"whole models", true, false, false, false, true, true, 0},
           Case{"its own picture", true, false, true, false, false, true, 0},
           Case{"applied otherwise", true, true, false, false, false, false, 1},
           Case{"on the faces", false, false, false, false, false, false, 1},
           Case{"on faces that carry both", false, false, false, true, false, false, 0},
       }) {
    SCOPED_TRACE(c.name);
    MaterialRecord map{.picture = c.samePicture ? picture : other,
                       .mappingKind = MappingKind::EnvironmentSphere,
                       .partner = MaterialId(7)};  // a stale link from a file
    MaterialRecord rendered = *ReadMaterialRecord(material);
    rendered.flags.Clear(MaterialFlag::ModelWide);
    if (c.wholeModels) {
      map.flags.Set(MaterialFlag::ModelWide);
      rendered.flags.Set(MaterialFlag::ModelWide);
    }
    if (c.mapShared) map.flags.Set(MaterialFlag::SharedByObjects);
    ASSERT_TRUE(WriteMaterialRecord(material, rendered));
    const MaterialId sphereMap = AddMaterial(sphere, map);
    const ObjectId carrier = AddReflectiveSphere({material, sphereMap});
    if (c.facesCarryBoth) {
      for (PolygonRecord& polygon : EditModelPolygons(GetSceneObject(carrier).Model())) {
        polygon.flags.Set(PolygonFlag::SphereMapped);
        polygon.flags.Set(PolygonFlag::RenderedMapped);
      }
    }
    for (const MaterialId m : {material, sphereMap}) {
      MaterialRecord record = *ReadMaterialRecord(m);
      record.owner = carrier;
      ASSERT_TRUE(WriteMaterialRecord(m, record));
    }

    const ReflectiveMaterialCounts counts = PairAndCountReflectiveMaterials();
    EXPECT_EQ(counts.spheres, c.spheres);
    EXPECT_EQ(counts.rendered, 1);
    EXPECT_EQ(ReadMaterialRecord(material)->partner, c.renderedLinked ? sphereMap : MaterialId{});
    EXPECT_EQ(ReadMaterialRecord(sphereMap)->partner, c.sphereLinked ? material : MaterialId{});
    EXPECT_EQ(ReadMaterialRecord(sphereMap)->ownIndex, sphereMap.Index());

    // Each case starts from a scene of the panorama alone.
    MaterialRecord gone = *ReadMaterialRecord(sphereMap);
    gone.flags.Clear(MaterialFlag::InUse);
    ASSERT_TRUE(WriteMaterialRecord(sphereMap, gone));
  }
}

TEST_F(EnvironmentMaps, TwoReflectionsOnOneObjectSettleInAStillScene) {
  // A sphere map beside the rendered environment, each on a layer of its own.
  GetSceneObject(sphere).flags.Clear(ObjectFlag::Visible);
  const ImageHandle given = GetImageRegistry().RegisterImage(
      std::make_unique<Bitmap>(PixelSize{8, 4}, PixelCode::Argb32));
  const MaterialId sphereMap =
      AddMaterial({}, {.picture = given, .mappingKind = MappingKind::EnvironmentSphere});
  const ObjectId both = AddReflectiveSphere({material, sphereMap});
  for (const MaterialId m : {material, sphereMap}) {
    MaterialRecord record = *ReadMaterialRecord(m);
    record.owner = both;
    EXPECT_TRUE(WriteMaterialRecord(m, record));
  }
  const ModelId model = GetSceneObject(both).Model();
  const auto version = [&] { return ReadModel(model)->geometryVersion; };
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  const uint64_t first = version();
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  EXPECT_EQ(version(), first);
  // Both layers got coordinates, each its own records: the same, as both reflect alike.
  const MeshView mesh = ModelMesh(model);
  const auto written = [&](size_t corner) {
    const uint32_t at = mesh.corners[corner].firstTextureCoord;
    return mesh.textureCoords[at] == mesh.textureCoords[at + 1] &&
           mesh.textureCoords[at] != TextureCoordRecord{};
  };
  EXPECT_TRUE(std::ranges::all_of(std::views::iota(size_t{0}, mesh.corners.size()), written));
  // A moved camera moves the reflections.
  SetCameraEyeAndTarget({.eye = {100, 50, 600}, .target = {}});
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  EXPECT_NE(version(), first);
}

TEST_F(EnvironmentMaps, ObjectsLitPerPixelTakeCoordinatesOnlyWhenEveryReflectionIsRedone) {
  GetSceneObject(sphere).shadingMode = ShadingMode::PerPixel;
  const ModelId model = GetSceneObject(sphere).Model();
  EnvironmentPassOptions& options = RenderSettings().environmentPasses;
  const auto coordinatesAfterARedraw = [&] {
    for (TextureCoordRecord& c : EditModelTextureCoords(model)) c = {};
    EXPECT_EQ(Redraw(), RedrawResult::Done);
    return std::ranges::count_if(ModelTextureCoords(model), [](const TextureCoordRecord& c) {
      return c != TextureCoordRecord{};
    });
  };
  // One reflection alone: the panorama renders, but the sphere finds it per pixel.
  EXPECT_EQ(coordinatesAfterARedraw(), 0);
  EXPECT_NE(Panorama().GetSize(), (PixelSize{4, 4}));
  options.coordinatesWhenLitPerPixel = true;
  EXPECT_GT(coordinatesAfterARedraw(), 0);
  options.coordinatesWhenLitPerPixel = false;
  options.recompute = true;
  EXPECT_GT(coordinatesAfterARedraw(), 0);
  options.recompute = false;
  // A second reflector beside a rendered reflection redoes them all.
  const MaterialId second =
      AddMaterial({}, {.picture = picture, .mappingKind = MappingKind::EnvironmentSphere});
  const ObjectId other = AddReflectiveSphere({second});
  GetSceneObject(other).matrix.Translate(120, 0, 0);
  MaterialRecord record = *ReadMaterialRecord(second);
  record.owner = other;
  ASSERT_TRUE(WriteMaterialRecord(second, record));
  EXPECT_GT(coordinatesAfterARedraw(), 0);
  RenderSettings().environmentPasses = {};
}

TEST_F(EnvironmentMaps, ARecomputedPreparationCanLeaveTheViewsInWireframe) {
  EnvironmentPassOptions& options = RenderSettings().environmentPasses;
  const auto redrawn = [&] {
    EXPECT_EQ(Redraw(), RedrawResult::Done);
    const std::span<const Pixel> pixels = AsPixels(bitmap->GetPixelBuffer());
    return std::vector<Pixel>(pixels.begin(), pixels.end());
  };
  const std::vector<Pixel> shaded = redrawn();
  SetRenderType(RenderType::Wireframe);
  ASSERT_EQ(target.Render(), RedrawResult::Done);
  const std::span<const Pixel> drawn = AsPixels(bitmap->GetPixelBuffer());
  const std::vector<Pixel> wireframe(drawn.begin(), drawn.end());
  ASSERT_NE(wireframe, shaded);
  // Either option alone changes nothing; together they draw the views in wireframe.
  options.wireframeAfter = true;
  EXPECT_EQ(redrawn(), shaded);
  options = {.recompute = true};
  EXPECT_EQ(redrawn(), shaded);
  options.wireframeAfter = true;
  EXPECT_EQ(redrawn(), wireframe);
  RenderSettings().environmentPasses = {};
}

TEST_F(EnvironmentMaps, AReflectorOutOfSightIsLeftAsItIs) {
  // Behind the camera.
  GetSceneObject(sphere).matrix.Translate(0, 0, 800);
  const std::vector<TextureCoordRecord> before(
      ModelMesh(GetSceneObject(sphere).Model()).textureCoords.begin(),
      ModelMesh(GetSceneObject(sphere).Model()).textureCoords.end());
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  EXPECT_EQ(Panorama().GetSize(), (PixelSize{4, 4}));
  EXPECT_THAT(ModelMesh(GetSceneObject(sphere).Model()).textureCoords,
              testing::ElementsAreArray(before));
  // Beside the view, wholly out of it.
  GetSceneObject(sphere).matrix.Translate(600, 0, -800);
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  EXPECT_EQ(Panorama().GetSize(), (PixelSize{4, 4}));
  // In view again.
  GetSceneObject(sphere).matrix.Translate(-600, 0, 0);
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  EXPECT_EQ(Panorama().GetSize(), (PixelSize{kTargetSize.width, kTargetSize.width / 2}));
}

TEST_F(EnvironmentMaps, ForAHostsOutputPictureAReflectorIsSeenAsThatPictureSeesIt) {
  const Viewport viewport = GetViewportRect();
  const double pixelAspect = GetViewState().pixelAspect;
  PictureOutputHost& host = GetPictureOutputHost();
  const ScopedValue environment(host.environment, OutputDescriptor{});
  RenderSettings().flags.Set(SceneRenderFlag::OutputSizedPasses);
  const auto rendered = [&](bool forOutput) {
    ASSERT_TRUE(SizePictureForPass(*dynamic_cast<Bitmap*>(ResolveImageHandle(picture)), {4, 4}));
    const ScopedValue passesToPicture(host.passesToPicture, forOutput);
    ASSERT_EQ(Redraw(), RedrawResult::Done);
    EXPECT_EQ(GetViewportRect(), viewport);
    EXPECT_EQ(GetViewState().pixelAspect, pixelAspect);
  };
  const auto seen = [&] { return Panorama().GetSize() != PixelSize{4, 4}; };
  struct Case {
    Vec3 place;
    PixelSize output;
    double pixelAspect;
    bool seenByTheViews;
    bool seenByTheOutput;
  };
  // The 4:3 target sees 100 units each side of the middle and 75 up and down at the sphere's
  // depth; an output of twice that shape sees twice as far across, one of pixels twice as wide
  // half as far up.
  for (const Case c : {Case{{170, 0, 0}, {400, 150}, 1.0, false, true},
                       Case{{0, 110, 0}, kTargetSize, 2.0, true, false}}) {
    GetSceneObject(sphere).matrix = Matrix4::Translation(c.place);
    const Bitmap outputPicture(c.output, PixelCode::Argb32);
    const ScopedValue outputOfHost(host.outputPicture, &outputPicture);
    const ScopedValue aspect(host.outputPixelAspect, c.pixelAspect);
    rendered(false);
    EXPECT_EQ(seen(), c.seenByTheViews) << c.place.x << ", " << c.place.y;
    rendered(true);
    EXPECT_EQ(seen(), c.seenByTheOutput) << c.place.x << ", " << c.place.y;
  }
}

/// A wide face close to the eye, with a corner halfway along its lower edge: (u, v) at its first
/// three corners.
std::array<TextureCoordRecord, 3> CoordinatesOfAWideFace(bool flat) {
  const ImageHandle picture = GetImageRegistry().RegisterImage(
      std::make_unique<Bitmap>(PixelSize{4, 4}, PixelCode::Argb32));
  const MaterialId sphereMap =
      AddMaterial({}, {.picture = picture, .mappingKind = MappingKind::EnvironmentSphere});
  const std::vector<Vec3> vertices{
      {-150, -100, 400}, {0, -100, 400}, {150, -100, 400}, {150, -20, 400}, {-150, -20, 400}};
  std::vector<CornerRecord> corners;
  for (uint16_t v = 0; v < 5; ++v) corners.push_back({.vertex = v, .firstTextureCoord = v});
  const std::vector<PolygonRecord> polygons{
      {.cornerCount = 5,
       .firstSlot = 0,
       .slotCount = 1,
       .flags = flat ? Flags<PolygonFlag>(PolygonFlag::Textured, PolygonFlag::Flat)
                     : Flags<PolygonFlag>(PolygonFlag::Textured)}};
  const std::vector<TextureCoordRecord> coords(5);
  const std::vector<MaterialSlot> slots{sphereMap};
  const ModelId model = AppendModel({}, {polygons, corners, vertices, coords, slots});
  ComputeModelBounds(model);
  ChangeMaterialUse(sphereMap, UseChange::Add);
  const ObjectId face = CreateSceneObject(model.Index());
  EXPECT_TRUE(ComputeReflectionTexCoords(sphereMap, face));
  const std::span<const TextureCoordRecord> written = ModelTextureCoords(model);
  return {written[0], written[1], written[2]};
}

TEST_F(EnvironmentMaps, ALargeFlatFaceIsMappedAsAPlaneFromItsBoxCorners) {
  // Mapped as a plane, the corner halfway along an edge of the box takes the mean of its ends;
  // seen from this close, a coordinate of its own would be well away from it.
  // The face's reflection crosses the seam: its small longitudes go round once more.
  const auto u = [](const TextureCoordRecord& c) { return c.u & 0x7FFFFFFF; };
  const auto [a, middle, b] = CoordinatesOfAWideFace(true);
  EXPECT_NEAR(u(middle), (u(a) + u(b)) / 2, 1);
  EXPECT_NEAR(middle.v, (a.v + b.v) / 2, 1);
  const auto [ownA, ownMiddle, ownB] = CoordinatesOfAWideFace(false);
  EXPECT_EQ(ownA, a);
  EXPECT_EQ(ownB, b);
  EXPECT_GT(std::abs(ownMiddle.v - (ownA.v + ownB.v) / 2), 100);
}

/// The texture window that a material laid on from a picture starts with: the whole picture.
constexpr std::array<float, 8> kWholePictureWindow{0, 0, 0, 1, 1, 1, 1, 0};

/// A picture whose every pixel tells where it is.
ImageHandle AddPositionPicture(PixelSize size) {
  auto bitmap = std::make_unique<Bitmap>(size, PixelCode::Argb32);
  const std::span<Pixel> pixels = AsMutablePixels(bitmap->GetPixelBuffer());
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      pixels[static_cast<size_t>(y * size.width + x)] = Pixel::FromRgb(x, y, 99, 255);
    }
  }
  return GetImageRegistry().RegisterImage(std::move(bitmap));
}

TEST_F(EnvironmentMaps, TheFirstPassStartsEachRenderedPictureFromBlackOrFromThePictureBehindIt) {
  const LineRect viewport = ViewOfCurrentCamera(true).viewport;
  MaterialRecord panorama;
  panorama.textureWindow[0] = -1;
  panorama.amount = MaterialRecord::kFullAmount;
  const LineRect share = PanoramaRectangleOf(panorama, viewport);
  constexpr Pixel kStale = Pixel::FromRgb(13, 77, 201, 255);
  constexpr PixelSize kBehind{9, 5};
  const ImageHandle behindPicture = AddPositionPicture(kBehind);
  const ImageHandle viewSized = AddPositionPicture({viewport.Width(), viewport.Height()});
  /// The part of the picture behind that the material must start from: its pixels' places.
  struct Part {
    int left, top, width, height;
  };
  struct Case {
    const char* name;
    MappingKind kind = MappingKind::RenderedEnvironment;  ///< A panorama, or a mirror.
    std::array<float, 8> window = kWholePictureWindow;    ///< The material's texture window.
    bool forced = false;                                  ///< Several reflectors see each other.
    std::optional<ImageHandle> behind;  ///< The sphere map's picture, when paired with one.
    std::array<int32_t, 4> tileWindow{0, 0, -1, -1};  ///< The sphere map's.
    bool transformed = false;                         ///< The sphere map has a texture transform.
    PixelSize size;                                   ///< Of the picture afterwards.
    /// What it holds: that part at its top left and clear black beyond it, or else clear black
    /// when forced and the stale picture when not.
    std::optional<Part> part;
  };
  const auto fraction = [](int pixel, int length) {
    return static_cast<int32_t>(std::lround(pixel * 65535.0 / (length - 1)));
  };
  const PixelSize shareSize{share.Width(), share.Height()};
  const PixelSize whole{viewport.Width(), viewport.Height()};
  // Reaches a little into the share, on its first lines and columns.
  const ImageHandle smallerThanTheShare = AddPositionPicture({share.left + 5, share.firstLine + 3});
  const Case cases[] = {
      {.name = "alone, one reflector: left as it was", .size = {4, 4}},
      {.name = "alone: the viewport's share", .forced = true, .size = shareSize},
      {.name = "alone: its own rectangle, truncated",
       .window = {10, 20, 41.9f, 35.5f, 1, 1, 1, 0},
       .forced = true,
       .size = {32, 16}},
      {.name = "alone: a negative left asks for the share",
       .window = {-1, 20, 41, 35, 1, 1, 1, 0},
       .forced = true,
       .size = shareSize},
      {.name = "a mirror alone: the viewport",
       .kind = MappingKind::FlatMirror,
       .window = {10, 20, 41, 35, 1, 1, 1, 0},
       .forced = true,
       .size = whole},
      {.name = "paired: the whole picture behind",
       .behind = behindPicture,
       .size = kBehind,
       .part = Part{0, 0, 9, 5}},
      {.name = "paired: the part that the fractions name",
       .behind = behindPicture,
       .tileWindow = {fraction(2, 9), fraction(1, 5), fraction(6, 9) + 100, fraction(3, 5) - 100},
       .size = {5, 3},
       .part = Part{2, 1, 5, 3}},
      {.name = "paired: fractions the wrong way round name the same part",
       .behind = behindPicture,
       .tileWindow = {fraction(6, 9) + 100, fraction(3, 5) - 100, fraction(2, 9), fraction(1, 5)},
       .size = {5, 3},
       .part = Part{2, 1, 5, 3}},
      {.name = "paired, transformed: the viewport's share of it",
       .behind = viewSized,
       .transformed = true,
       .size = shareSize,
       .part = Part{share.left, share.firstLine, share.Width(), share.Height()}},
      {.name = "paired, transformed, over a smaller picture: the whole share, black beyond it",
       .behind = smallerThanTheShare,
       .transformed = true,
       .size = shareSize,
       .part = Part{share.left, share.firstLine, 5, 3}},
      {.name = "a mirror paired, transformed: the whole viewport of it",
       .kind = MappingKind::FlatMirror,
       .behind = viewSized,
       .transformed = true,
       .size = whole,
       .part = Part{0, 0, whole.width, whole.height}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap& own = *dynamic_cast<Bitmap*>(ResolveImageHandle(picture));
    ASSERT_TRUE(SizePictureForPass(own, {4, 4}));
    own.Clear(kStale);
    MaterialRecord m = *ReadMaterialRecord(material);
    m.mappingKind = c.kind;
    m.textureWindow = c.window;
    m.partner = {};
    if (c.behind) {
      MaterialRecord sphereMap{.picture = *c.behind,
                               .mappingKind = MappingKind::EnvironmentSphere,
                               .tileWindow = c.tileWindow};
      if (c.transformed) sphereMap.flags.Set(MaterialFlag::TextureTransform);
      m.partner = AddMaterial(sphere, sphereMap);
    }
    ASSERT_TRUE(PrepareEnvironmentPictures(PreparationPass::Coordinates, c.forced, m));
    ASSERT_EQ(own.GetSize(), c.size);
    const std::span<const Pixel> pixels = AsPixels(own.GetPixelBuffer());
    for (int y = 0; y < c.size.height; ++y) {
      for (int x = 0; x < c.size.width; ++x) {
        const bool inPart = c.part && x < c.part->width && y < c.part->height;
        const Pixel expected = inPart ? Pixel::FromRgb(c.part->left + x, c.part->top + y, 99, 255)
                               : c.part || c.forced ? Pixel{}
                                                    : kStale;
        ASSERT_EQ(pixels[static_cast<size_t>(y * c.size.width + x)], expected) << x << ", " << y;
      }
    }
  }

  // Without a picture to render into, or over a picture of no pixels, the material is skipped.
  MaterialRecord noPicture = *ReadMaterialRecord(material);
  noPicture.picture = {};
  EXPECT_FALSE(PrepareEnvironmentPictures(PreparationPass::Coordinates, true, noPicture));
  MaterialRecord overNothing = *ReadMaterialRecord(material);
  overNothing.partner =
      AddMaterial(sphere, {.picture = GetImageRegistry().RegisterImage(
                               std::make_unique<Bitmap>(PixelSize{0, 0}, PixelCode::Argb32)),
                           .mappingKind = MappingKind::EnvironmentSphere,
                           .tileWindow = {0, 0, -1, -1}});
  EXPECT_FALSE(PrepareEnvironmentPictures(PreparationPass::Coordinates, false, overNothing));
  // A sphere that names no picture goes on to its coordinates; one whose picture is gone does not.
  const MaterialRecord bareSphere{.mappingKind = MappingKind::EnvironmentSphere};
  const ImageHandle gone = GetImageRegistry().RegisterImage(
      std::make_unique<Bitmap>(PixelSize{4, 4}, PixelCode::Argb32));
  GetImageRegistry().UnregisterImage(gone);
  MaterialRecord goneSphere = bareSphere;
  goneSphere.picture = gone;
  for (const PreparationPass pass : {PreparationPass::Coordinates, PreparationPass::Panoramas}) {
    EXPECT_TRUE(PrepareEnvironmentPictures(pass, false, bareSphere));
    EXPECT_FALSE(PrepareEnvironmentPictures(pass, false, goneSphere));
  }
}

/// Renders nested frames as the engine does, and lets a test look on at each.
class WatchedNestedFrames final : public NestedFrameRenderer {
 public:
  RenderResult RenderNestedFrame(const View& view, bool aBuffer, PicturePass& picture) override {
    if (before) before();
    const RenderResult result = frames_.RenderNestedFrame(view, aBuffer, picture);
    if (after) after(result);
    return result;
  }

  std::function<void()> before;
  std::function<void(RenderResult)> after;

 private:
  ScanlineNestedFrames frames_;
};

TEST_F(EnvironmentMaps, WhileAPanoramaRendersTheFlipFlagsSayWhichWayThePictureBehindItRuns) {
  const MaterialId sphereMap = PairWithASphereMap(AddPositionPicture({8, 4}));
  WatchedNestedFrames watched;
  SetNestedFrameRenderer(&watched);
  Flags<SceneRenderFlag> during;
  watched.before = [&] { during = RenderSettings().flags; };
  constexpr auto kX = SceneRenderFlag::ReflectionFlippedX;
  constexpr auto kY = SceneRenderFlag::ReflectionFlippedY;
  struct Case {
    std::array<int32_t, 4> range;  ///< The sphere map's texture range.
    bool acrossBackwards, upBackwards;
  };
  // The values are 31 bits wide: with bit 30 set a value is negative.
  for (const Case c :
       {Case{{0, 0, 0x10000, 0x10000}, false, false}, Case{{0x10000, 0, 0, 0x10000}, true, false},
        Case{{0, 0x10000, 0x10000, 0}, false, true},
        Case{{0x40000000, 0x7FFFFFFF, 0, 0x10000}, false, false}}) {
    SCOPED_TRACE(testing::PrintToString(c.range));
    MaterialRecord record = *ReadMaterialRecord(sphereMap);
    record.textureRange = c.range;
    ASSERT_TRUE(WriteMaterialRecord(sphereMap, record));
    RenderSettings().flags.Set({kX, kY});  // left from before: cleared first
    during = {};
    ASSERT_EQ(Redraw(), RedrawResult::Done);
    EXPECT_TRUE(during.Has(SceneRenderFlag::Materials));  // the panorama rendered
    EXPECT_EQ(during.Has(kX), c.acrossBackwards);
    EXPECT_EQ(during.Has(kY), c.upBackwards);
    EXPECT_FALSE(RenderSettings().flags.HasAny(kX, kY));
  }
}

TEST_F(EnvironmentMaps, TwoPanoramasThatSeeEachOtherComeOutTheSameOnEveryRedraw) {
  // A second sphere, with a panorama of its own, beside the first; what the first shows of it is
  // the second's picture as the first pass left it, not a picture from an earlier redraw.
  constexpr Pixel kStale = Pixel::FromRgb(13, 77, 201, 255);
  const ImageHandle secondPicture = GetImageRegistry().RegisterImage(
      std::make_unique<Bitmap>(PixelSize{4, 4}, PixelCode::Argb32));
  dynamic_cast<Bitmap*>(ResolveImageHandle(secondPicture))->Clear(kStale);
  MaterialRecord shown{.picture = secondPicture,
                       .mappingKind = MappingKind::RenderedEnvironment,
                       .amount = MaterialRecord::kFullAmount,
                       .tileWindow = {0, 0, 0xFFFF, 0xFFFF}};
  shown.flags.Set(MaterialFlag::EnvironmentLayer);
  const MaterialId second = AddMaterial({}, shown);
  const ObjectId beside = AddReflectiveSphere({second});
  GetSceneObject(beside).flags.Set(ObjectFlag::Unlit);
  GetSceneObject(beside).matrix = Matrix4::Translation({-90, 0, 0});
  GetSceneObject(sphere).matrix = Matrix4::Translation({90, 0, 0});
  MaterialRecord record = *ReadMaterialRecord(second);
  record.owner = beside;
  ASSERT_TRUE(WriteMaterialRecord(second, record));

  // The sphere shows its picture over the room's light: its red and green come through as they are.
  const auto stale = [&](const std::vector<Pixel>& pixels) {
    return std::ranges::count_if(
        pixels, [&](Pixel p) { return p.red == kStale.red && p.green == kStale.green; });
  };
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  const std::vector<Pixel> first = PanoramaPixels();
  EXPECT_EQ(stale(first), 0);
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  EXPECT_EQ(PanoramaPixels(), first);
}

TEST_F(EnvironmentMaps, AnOwnRectangleSizesThePanoramaUntilTheReflectorGoesBehindTheCamera) {
  const auto setWindow = [&](const std::array<float, 8>& window) {
    MaterialRecord record = *ReadMaterialRecord(material);
    record.textureWindow = window;
    ASSERT_TRUE(WriteMaterialRecord(material, record));
  };
  const PixelSize share{kTargetSize.width, kTargetSize.width / 2};
  // A material laid on from a picture keeps its whole-picture window: the viewport's share.
  setWindow(kWholePictureWindow);
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  EXPECT_EQ(Panorama().GetSize(), share);
  EXPECT_EQ(ReadMaterialRecord(material)->textureWindow, kWholePictureWindow);

  setWindow({0, 0, 63.7f, 31, 1, 1, 1, 0});
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  EXPECT_EQ(Panorama().GetSize(), (PixelSize{64, 32}));

  // Behind the camera: nothing renders, and the rectangle is given up.
  GetSceneObject(sphere).matrix.Translate(0, 0, 800);
  ASSERT_TRUE(SizePictureForPass(*dynamic_cast<Bitmap*>(ResolveImageHandle(picture)), {4, 4}));
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  EXPECT_EQ(Panorama().GetSize(), (PixelSize{4, 4}));
  EXPECT_EQ(ReadMaterialRecord(material)->textureWindow[0], -1.0f);
  // In view again, at the viewport's share.
  GetSceneObject(sphere).matrix.Translate(0, 0, -800);
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  EXPECT_EQ(Panorama().GetSize(), share);
}

TEST_F(EnvironmentMaps, AReflectorGivesUpItsRectangleOnlyWhenNoCarrierIsSeen) {
  // A second carrier, behind the camera, beside the sphere in full view.
  const ObjectId behind = AddReflectiveSphere({material});
  GetSceneObject(behind).matrix = Matrix4::Translation({0, 0, 800});
  constexpr std::array<float, 8> kOwn{0, 0, 63, 31, 1, 1, 1, 0};
  struct Case {
    const char* name;
    std::vector<ObjectId> carriers;
    PreparationPass pass;
    bool seen;
    float left;  ///< The texture window's first value afterwards.
  };
  for (const Case& c : {
           Case{"seen first", {sphere, behind}, PreparationPass::Coordinates, true, 0},
           Case{"seen second", {behind, sphere}, PreparationPass::Coordinates, true, 0},
           Case{"behind alone", {behind}, PreparationPass::Coordinates, false, -1},
           Case{"behind alone, second pass", {behind}, PreparationPass::Panoramas, false, 0},
       }) {
    SCOPED_TRACE(c.name);
    MaterialRecord record = *ReadMaterialRecord(material);
    record.textureWindow = kOwn;
    ASSERT_TRUE(WriteMaterialRecord(material, record));
    EXPECT_EQ(IsReflectorVisible(material, c.carriers, c.pass), c.seen);
    EXPECT_EQ(ReadMaterialRecord(material)->textureWindow[0], c.left);
  }
}

TEST_F(EnvironmentMaps, APanoramaShortOfMemoryInItsFrameKeepsTheRedrawAtFullQuality) {
  // Every redraw ends in wireframe; a full-quality one shows the room's walls in the corners of
  // the frame, where the sphere and its panorama are not.
  ASSERT_EQ(Redraw(), RedrawResult::Done);
  const auto corners = [&] {
    const std::span<const Pixel> frame = AsPixels(bitmap->GetPixelBuffer());
    return std::array{frame.front(), frame[static_cast<size_t>(kTargetSize.width - 1)],
                      frame[frame.size() - static_cast<size_t>(kTargetSize.width)], frame.back()};
  };
  const std::array<Pixel, 4> walls = corners();
  for (const Pixel p : walls) EXPECT_THAT(kRoomColours, testing::Contains(p.WithAlpha(0)));
  WatchedNestedFrames watched;
  SetNestedFrameRenderer(&watched);
  int shortFrames = 0;
  for (int nth = 1; nth < 400; ++nth) {
    std::optional<ScopedAllocationFailure> failure(nth);
    bool failedBefore = false, failedInFrame = false;
    watched.before = [&] { failedBefore = failure->HasFailed(); };
    watched.after = [&](RenderResult result) {
      failedInFrame = !failedBefore && failure->HasFailed() && result != RenderResult::Done;
    };
    const RedrawResult redraw = Redraw();
    const bool injected = failure->HasFailed();
    failure.reset();
    if (!injected) break;
    if (failedInFrame && !EngineStopFlag::IsRaised()) {
      ++shortFrames;
      EXPECT_EQ(redraw, RedrawResult::Done) << nth;
      EXPECT_EQ(corners(), walls) << nth;
    }
    EngineStopFlag::Clear();
  }
  EXPECT_GT(shortFrames, 0);
}

}  // namespace
}  // namespace loomcast
