// The mirror's picture, and the mirror in the frame, are held against a second, ordinary frame of
// the scene reflected by hand; an object behind the mirror must not show in it; and whatever
// happens to the reflected frame, the camera, the viewport, the objects and the render passes'
// switches are as they were.
#include <gmock/gmock.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/memory_block.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_handle.h"
#include "engine/image/image_registry.h"
#include "engine/render/environment/environment_maps.h"
#include "engine/render/environment/mirror_view.h"
#include "engine/render/environment/scanline_nested_frames.h"
#include "engine/render/render_to_picture.h"
#include "engine/render/status_line.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/mesh_measures.h"
#include "engine/scene/material/material_features.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/shading/render_passes.h"
#include "tests/support/core/recording_host.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/render/coloured_boxes.h"
#include "tests/support/render/software_frame.h"

namespace loomcast {
namespace {

constexpr uint8_t kOpaque = Pixel::FromRgb(0, 0, 0).alpha;

/// The colours of a picture, without alpha.
std::vector<Pixel> OpaquePixels(const Bitmap& picture) {
  const std::span<const Pixel> pixels = AsPixels(picture.GetPixelBuffer());
  std::vector<Pixel> result(pixels.begin(), pixels.end());
  for (Pixel& p : result) p.alpha = kOpaque;
  return result;
}

class MirrorView : public DeviceTest, public testing::WithParamInterface<RenderType> {
 protected:
  MirrorView() {
    SetNestedFrameRenderer(&nestedFrames);
    RenderSettings().background.colour = {};
    UpdateProjection();
    // A mirror in the plane z = 0, facing the camera, and two boxes in front of it.
    mirrorPicture = GetImageRegistry().RegisterImage(
        std::make_unique<Bitmap>(PixelSize{4, 4}, PixelCode::Argb32));
    mirrorObject = AddPanels({{{-80, -60}, {70, 50}, {}, mirrorPicture}}, Pixel::FromRgb(9, 9, 9));
    mirror = ModelMaterialSlots(GetSceneObject(mirrorObject).Model())[0];
    MaterialRecord material = *ReadMaterialRecord(mirror);
    material.mappingKind = MappingKind::FlatMirror;
    EXPECT_TRUE(WriteMaterialRecord(mirror, material));
    for (const auto& [box, colour] : kBoxes) AddColouredBox(box, colour);
  }
  ~MirrorView() override {
    SetNestedFrameRenderer(nullptr);
    SetRenderType(RenderType::Wireframe);
  }

  /// Puts a sphere map of `picture` on the mirror's object, over the whole model as the mirror is,
  /// and lets the preparation's count pair the two.
  void PairWithASphereMap(ImageHandle picture) {
    MaterialRecord record = *ReadMaterialRecord(mirror);
    record.owner = mirrorObject;
    record.flags.Set(MaterialFlag::ModelWide);
    EXPECT_TRUE(WriteMaterialRecord(mirror, record));
    MaterialRecord map{
        .owner = mirrorObject, .picture = picture, .mappingKind = MappingKind::EnvironmentSphere};
    map.flags.Set(MaterialFlag::InUse);
    map.flags.Set(MaterialFlag::ModelWide);
    const MaterialId sphere = AppendMaterial(map);
    ASSERT_TRUE(sphere);
    RenderSettings().flags.Set(SceneRenderFlag::SceneReflections);
    (void)PairAndCountReflectiveMaterials();
    ASSERT_EQ(ReadMaterialRecord(mirror)->partner, sphere);
  }

  /// The mirror's picture, and the target rows and columns it covers: its range is in lines, y up.
  const Bitmap& Picture() const {
    return *dynamic_cast<Bitmap*>(ResolveImageHandle(mirrorPicture));
  }
  std::array<int32_t, 4> Range() const {
    const auto [left, first, right, last] = ReadMaterialRecord(mirror)->textureRange;
    return {left, kTargetSize.height - 1 - last, right, kTargetSize.height - 1 - first};
  }

  /// What an ordinary frame shows where the mirror's picture lies, of the scene that the mirror
  /// reflects: the boxes reflected by hand, the mirror and the originals gone.
  std::vector<Pixel> HandReflectedCrop() {
    (void)ReflectByHand(AddColouredBox);
    return CropOfAFrame();
  }
  /// Hides every mesh and adds, by `addBox`, the boxes in front of the mirror reflected in its
  /// plane.
  std::vector<ObjectId> ReflectByHand(ObjectId (*addBox)(const Box3&, Pixel)) {
    for (const ObjectId object : ObjectsInUse()) {
      if (GetSceneObject(object).type == ObjectType::Mesh) HideObject(object);
    }
    std::vector<ObjectId> reflected;
    for (const auto& [box, colour] : kBoxesInFront) {
      reflected.push_back(addBox(MirroredInZ(box), colour));
    }
    return reflected;
  }
  /// An ordinary frame's pixels where the mirror's picture lies.
  std::vector<Pixel> CropOfAFrame() {
    const Frame frame = RenderSoftwareFrame(kTargetSize, GetParam()).picture;
    const auto [left, top, right, bottom] = Range();
    std::vector<Pixel> crop;
    for (int32_t y = top; y <= bottom; ++y) {
      for (int32_t x = left; x <= right; ++x) {
        Pixel p = frame.At(x, y);
        p.alpha = kOpaque;
        crop.push_back(p);
      }
    }
    return crop;
  }

  /// Turns the mirror from facing the eye towards lying flat, `degrees`, after stretching it
  /// `stretch` times in height, and lowers it under the boxes; its plane in world space.
  MirrorPlane LayTheMirrorDown(double degrees, double stretch) {
    // As a scene file's object says: it carries a flat mirror, whose faces take their
    // coordinates from the screen.
    GetSceneObject(mirrorObject).materialFeatures = MaterialFeature::FlatMirror;
    Matrix4& placement = GetSceneObject(mirrorObject).matrix;
    placement = Matrix4::Scaling({1, static_cast<float>(stretch), 1});
    placement.RotateX(-degrees);
    placement.Translate(0, -70, 0);
    return {placement.TransformPoint(Vec3d{}), placement.TransformDirection(Vec3d{0, 0, 1})};
  }

  /// Renders the frame with the mirror in it, then one of the boxes and their reflections in
  /// `plane` put there by hand in place of the mirror, and holds the two against each other
  /// inside the mirror, where the hand-made frame shows one colour around the pixel (the
  /// mirror's picture is a render of its own, whose edges the samplers may soften).
  void ExpectTheFrameToShowTheBoxesReflectedIn(const MirrorPlane& plane) {
    // A black mirror that lays no picture of its own under what it reflects. The plain path lays
    // the mirror's picture as its colour; the A-buffer path adds it to the surface as a
    // reflection, over the picture's colour too unless it lays none.
    GetSceneObject(mirrorObject).colour = {};
    MaterialRecord reflecting = *ReadMaterialRecord(mirror);
    reflecting.colourMap = GetParam() == RenderType::Shaded ? ColourMap::Colour : ColourMap::None;
    ASSERT_TRUE(WriteMaterialRecord(mirror, reflecting));
    ASSERT_EQ(RenderMirrorView(mirror), MirrorViewResult::Rendered);
    const Frame withMirror = RenderSoftwareFrame(kTargetSize, GetParam()).picture;

    std::vector<ObjectId> boxes;
    for (const ObjectId object : ObjectsInUse()) {
      if (GetSceneObject(object).type == ObjectType::Mesh && object != mirrorObject) {
        boxes.push_back(object);
      }
    }
    // The mirror alone, plain white, marks its pixels.
    for (const ObjectId box : boxes) HideObject(box);
    MaterialRecord plain = reflecting;
    plain.mappingKind = MappingKind::None;
    plain.colourMap = ColourMap::None;
    ASSERT_TRUE(WriteMaterialRecord(mirror, plain));
    GetSceneObject(mirrorObject).colour = ToSceneColour(kWhite);
    const Frame alone = RenderSoftwareFrame(kTargetSize, GetParam()).picture;
    // The boxes, which stand before the mirror, and their reflections behind it.
    HideObject(mirrorObject);
    for (const ObjectId box : boxes) ShowObject(box);
    for (const auto& [box, colour] : kBoxes) {
      GetSceneObject(AddColouredBox(box, colour)).matrix = ReflectionInPlane(plane);
    }
    const Frame byHand = RenderSoftwareFrame(kTargetSize, GetParam()).picture;

    const auto opaque = [](Pixel p) { return p.WithAlpha(kOpaque); };
    // The plain path puts every corner on a whole pixel, the picture's and the mirror's alike,
    // so there a reflected edge may stand a pixel further off.
    const int reach = GetParam() == RenderType::Shaded ? 2 : 1;
    const auto around = [reach](int x, int y, auto test) {
      for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
          if (!test(x + dx, y + dy)) return false;
        }
      }
      return true;
    };
    int compared = 0, wrong = 0;
    std::vector<Pixel> reflected;
    for (int y = reach; y + reach < kTargetSize.height; ++y) {
      for (int x = reach; x + reach < kTargetSize.width; ++x) {
        const Pixel expected = opaque(byHand.At(x, y));
        const bool inMirror =
            around(x, y, [&](int u, int v) { return opaque(alone.At(u, v)) == kWhite; });
        const bool flat =
            around(x, y, [&](int u, int v) { return opaque(byHand.At(u, v)) == expected; });
        if (!inMirror || !flat) continue;
        ++compared;
        const Pixel seen = opaque(withMirror.At(x, y));
        if (seen != expected) {
          ++wrong;
          ADD_FAILURE_AT(__FILE__, __LINE__)
              << "at " << x << ", " << y << ": " << testing::PrintToString(seen) << " for "
              << testing::PrintToString(expected);
          if (wrong > 5) return;
        }
        reflected.push_back(seen);
      }
    }
    // Most of the mirror is compared, and the reflection of the blue box, nearest to the
    // mirror, is in it.
    EXPECT_GT(compared, 4000);
    EXPECT_THAT(reflected, testing::Contains(opaque(kBoxes[2].second)));
  }

  static constexpr std::pair<Box3, Pixel> kBoxes[] = {
      {{{10, 5, 60}, {45, 30, 110}}, Pixel::FromRgb(220, 40, 30)},
      {{{-60, -45, 20}, {-25, -5, 50}}, Pixel::FromRgb(30, 200, 60)},
      // Behind the mirror, in front of the others' reflections: its own reflection would stand
      // between the eye and the mirror.
      {{{-20, -20, -90}, {20, 20, -40}}, Pixel::FromRgb(20, 40, 230)},
  };
  static constexpr std::span<const std::pair<Box3, Pixel>> kBoxesInFront{kBoxes, 2};

  ScanlineNestedFrames nestedFrames;
  ImageHandle mirrorPicture;
  ObjectId mirrorObject;
  MaterialId mirror;
};

TEST_P(MirrorView, ThePictureIsTheFrameOfTheSceneReflectedByHand) {
  SetRenderType(GetParam());
  ASSERT_EQ(RenderMirrorView(mirror), MirrorViewResult::Rendered);
  const auto [left, top, right, bottom] = Range();
  ASSERT_EQ(Picture().GetSize(), (PixelSize{right - left + 1, bottom - top + 1}));
  const std::vector<Pixel> picture = OpaquePixels(Picture());
  // Both boxes show in it; the one behind the mirror does not.
  EXPECT_THAT(picture, testing::Contains(Pixel::FromRgb(220, 40, 30)));
  EXPECT_THAT(picture, testing::Contains(Pixel::FromRgb(30, 200, 60)));
  EXPECT_THAT(picture, testing::Not(testing::Contains(Pixel::FromRgb(20, 40, 230))));
  const std::vector<Pixel> expected = HandReflectedCrop();
  EXPECT_TRUE(picture == expected);
}

TEST_P(MirrorView, SoUnderDoubleResolution) {
  // The picture is a part of the view rendered at twice its size and averaged down, and the crop
  // of a frame rendered the same way. Moved right, the part starts well inside the view, and the
  // boxes' reflections reach its right side.
  SetRenderType(GetParam());
  RenderSettings().edgeOptions.Set(EdgeOption::DoubleResolution);
  GetSceneObject(mirrorObject).matrix.Translate(40, 0, 0);
  ASSERT_EQ(RenderMirrorView(mirror), MirrorViewResult::Rendered);
  const std::vector<Pixel> picture = OpaquePixels(Picture());
  EXPECT_THAT(picture, testing::Contains(Pixel::FromRgb(220, 40, 30)));
  EXPECT_TRUE(picture == HandReflectedCrop());
  RenderSettings().edgeOptions.Clear(EdgeOption::DoubleResolution);
}

/// Lights a box flat, each face in its own shade, and lets it cull the faces turned from the eye.
/// Lights a box and lets it cull the faces turned away from the eye.
ObjectId LitAndCulling(ObjectId box) {
  GetSceneObject(box).flags.Clear(ObjectFlag::Unlit);
  SetBackFaceCulling(box, true);
  return box;
}
ObjectId AddLitCullingBox(const Box3& box, Pixel colour) {
  return LitAndCulling(AddColouredBox(box, colour));
}

/// The largest difference of a channel between two pictures of the same size.
int LargestChannelDifference(std::span<const Pixel> a, std::span<const Pixel> b) {
  int largest = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (const auto channel : {&Pixel::red, &Pixel::green, &Pixel::blue}) {
      largest = std::max(largest, std::abs(int{a[i].*channel} - int{b[i].*channel}));
    }
  }
  return largest;
}

TEST_P(MirrorView, LitBoxesThatCullBackFacesShowTheFacesTheReflectedEyeSees) {
  // The reflected view turns every face's winding: culling by it would show the boxes' far sides.
  // A distant light along the mirror's plane lights the boxes and their reflections alike; the
  // ambient light stays black, as it weighs a flat face by the eye's direction to its first corner,
  // which differs between a box and the box reflected by hand.
  (void)AddLight({.localPosition = {-150, 120, 0}, .kind = LightKind::Distant},
                 Pixel::FromRgb(230, 220, 200));
  std::vector<ObjectId> boxes;
  for (const ObjectId object : ObjectsInUse()) {
    if (GetSceneObject(object).type == ObjectType::Mesh && object != mirrorObject) {
      boxes.push_back(LitAndCulling(object));
    }
  }
  // Stored normals on the plain path, normals of the view-space winding on both paths, and per
  // pixel, whose steps run the other way across the reflected view and may round a level apart.
  struct Case {
    ShadingMode shading;
    int tolerance;
  };
  constexpr Case kCases[] = {
      {ShadingMode::Flat, 0}, {ShadingMode::PerVertex, 0}, {ShadingMode::PerPixel, 1}};
  const auto shadeAll = [](std::span<const ObjectId> objects, ShadingMode shading) {
    for (const ObjectId object : objects) GetSceneObject(object).shadingMode = shading;
  };
  SetRenderType(GetParam());
  std::vector<std::vector<Pixel>> pictures;
  for (const Case& c : kCases) {
    shadeAll(boxes, c.shading);
    ASSERT_EQ(RenderMirrorView(mirror), MirrorViewResult::Rendered);
    pictures.push_back(OpaquePixels(Picture()));
  }
  const std::vector<ObjectId> reflected = ReflectByHand(AddLitCullingBox);
  for (size_t i = 0; i < std::size(kCases); ++i) {
    shadeAll(reflected, kCases[i].shading);
    const std::vector<Pixel> expected = CropOfAFrame();
    ASSERT_EQ(pictures[i].size(), expected.size());
    EXPECT_LE(LargestChannelDifference(pictures[i], expected), kCases[i].tolerance)
        << static_cast<int>(kCases[i].shading);
  }
}

TEST_P(MirrorView, AFloorMirrorInTheFrameShowsTheSceneReflectedByHand) {
  // The frame samples the mirror's picture at each pixel's own place on the screen, however the
  // mirror slants: here a floor seen at a glance, much nearer the eye at its lower edge, which
  // lies below the screen.
  SetRenderType(GetParam());
  ExpectTheFrameToShowTheBoxesReflectedIn(LayTheMirrorDown(70, 3));
}

TEST_P(MirrorView, AMirrorThatReachesBehindTheEyeShowsTheSceneReflectedByHand) {
  // Its near corners project through a negative depth, and the near plane cuts it.
  SetRenderType(GetParam());
  ExpectTheFrameToShowTheBoxesReflectedIn(LayTheMirrorDown(80, 6));
}

TEST_P(MirrorView, AMirrorWhollyOffScreenRendersNothingAndLeavesItsMaterialAlone) {
  // No face of it is drawn, so nothing reads a rectangle for it: the next mirror render that
  // shows it writes one.
  GetSceneObject(mirrorObject).matrix.Translate(400, 0, 0);
  const MaterialRecord before = *ReadMaterialRecord(mirror);
  SetRenderType(GetParam());
  EXPECT_EQ(RenderMirrorView(mirror), MirrorViewResult::NotShown);
  EXPECT_EQ(*ReadMaterialRecord(mirror), before);
  EXPECT_EQ(Picture().GetSize(), (PixelSize{4, 4}));
}

TEST_P(MirrorView, TheRectangleIsTheMirrorsScreenExtentWidenedByTheMargin) {
  SetRenderType(GetParam());
  ASSERT_EQ(RenderMirrorView(mirror), MirrorViewResult::Rendered);
  // The camera sees 200 by 150 around the origin on a 200 x 150 target: a unit is a pixel.
  const auto [left, top, right, bottom] = Range();
  EXPECT_NEAR(left, 100 - 80 - 10, 1);
  EXPECT_NEAR(right, 100 + 70 + 10, 1);
  EXPECT_NEAR(top, 75 - 50 - 10, 1);
  EXPECT_NEAR(bottom, 75 + 60 + 10, 1);
  EXPECT_EQ(ReadMaterialRecord(mirror)->tileWindow, (std::array<int32_t, 4>{0, 0, -1, -1}));
}

TEST_P(MirrorView, EveryFailureLeavesTheCameraViewportObjectsAndPassesAsTheyWere) {
  SetRenderType(GetParam());
  ASSERT_EQ(RenderMirrorView(mirror), MirrorViewResult::Rendered);
  const std::vector<Pixel> reference = OpaquePixels(Picture());
  const Matrix4 viewMatrix = GetViewMatrix();
  const Viewport viewport = GetViewportRect();
  const std::vector<PolygonRecord> polygons(
      ModelPolygons(GetSceneObject(mirrorObject).Model()).begin(),
      ModelPolygons(GetSceneObject(mirrorObject).Model()).end());
  const auto expectRestored = [&](int nth) {
    EXPECT_EQ(GetViewMatrix(), viewMatrix) << nth;
    EXPECT_EQ(GetViewportRect(), viewport) << nth;
    EXPECT_TRUE(GetSceneObject(mirrorObject).IsVisible()) << nth;
    EXPECT_THAT(ModelPolygons(GetSceneObject(mirrorObject).Model()),
                testing::ElementsAreArray(polygons))
        << nth;
    const RenderPasses& passes = GetRenderPasses();
    EXPECT_FALSE(passes.mirrorRenderActive || passes.mirrorPass) << nth;
    EXPECT_EQ(passes.viewMode, ViewMode::PlainFrame) << nth;
  };

  int failures = 0;
  for (int nth = 1; nth < 300; ++nth) {
    bool injected;
    MirrorViewResult result;
    {
      ScopedAllocationFailure failure(nth);
      result = RenderMirrorView(mirror);
      injected = failure.HasFailed();
    }
    if (!injected) break;
    if (result == MirrorViewResult::Failed) ++failures;
    expectRestored(nth);
    EngineStopFlag::Clear();
    ASSERT_EQ(RenderMirrorView(mirror), MirrorViewResult::Rendered) << "after failing " << nth;
    ASSERT_EQ(OpaquePixels(Picture()), reference) << "after failing " << nth;
  }
  EXPECT_GT(failures, 0);

  int aborts = 0;
  for (int nth = 1; nth < 200; ++nth) {
    bool aborted;
    MirrorViewResult result;
    {
      ScopedAbortAtPoll abort(nth);
      result = RenderMirrorView(mirror);
      aborted = abort.HasAborted();
    }
    if (!aborted) break;
    ++aborts;
    EXPECT_EQ(result, MirrorViewResult::Failed) << nth;
    expectRestored(nth);
    EngineStopFlag::Clear();
    ASSERT_EQ(RenderMirrorView(mirror), MirrorViewResult::Rendered) << "after abort " << nth;
    ASSERT_EQ(OpaquePixels(Picture()), reference) << "after abort " << nth;
  }
  EXPECT_GT(aborts, 0);
}

TEST_F(MirrorView, OnTheABufferPathAMirrorObjectKeepsItsOtherFacesInTheReflection) {
  // A second object: a mirror panel, and a panel of its own colour 40 in front of the mirror's
  // plane, which the mirror must show.
  const ImageHandle picture = GetImageRegistry().RegisterImage(
      std::make_unique<Bitmap>(PixelSize{4, 4}, PixelCode::Argb32));
  const Pixel kPanelColour = Pixel::FromRgb(240, 200, 20);
  HideObject(mirrorObject);
  const ObjectId both = AddPanels(
      {{{-80, -60}, {70, 50}, {}, picture}, {{-70, 20}, {-40, 45}, ToSceneColour(kPanelColour)}},
      Pixel::FromRgb(9, 9, 9));
  const ModelId model = GetSceneObject(both).Model();
  for (size_t v = 4; v < 8; ++v) EditModelVertices(model)[v].z = 40;
  ComputeModelBounds(model);
  const MaterialId partial = ModelMaterialSlots(model)[0];
  MaterialRecord material = *ReadMaterialRecord(partial);
  material.mappingKind = MappingKind::FlatMirror;
  ASSERT_TRUE(WriteMaterialRecord(partial, material));

  SetRenderType(RenderType::FullQuality);
  ASSERT_EQ(RenderMirrorView(partial), MirrorViewResult::Rendered);
  EXPECT_TRUE(GetSceneObject(both).IsVisible());
  const std::vector<Pixel> shown =
      OpaquePixels(*dynamic_cast<Bitmap*>(ResolveImageHandle(picture)));
  EXPECT_THAT(shown, testing::Contains(kPanelColour));
  // The plain path hides the whole object.
  SetRenderType(RenderType::Shaded);
  ASSERT_EQ(RenderMirrorView(partial), MirrorViewResult::Rendered);
  EXPECT_THAT(OpaquePixels(*dynamic_cast<Bitmap*>(ResolveImageHandle(picture))),
              testing::Not(testing::Contains(kPanelColour)));
}

/// The scan-line renderer's nested frames, noting what the status line shows at each.
class StatusWatchingFrames final : public NestedFrameRenderer {
 public:
  RenderResult RenderNestedFrame(const View& view, bool aBuffer, PicturePass& picture) override {
    shown.emplace_back(GetStatusLine().Text());
    return frames.RenderNestedFrame(view, aBuffer, picture);
  }

  ScanlineNestedFrames frames;
  std::vector<std::string> shown;
};

TEST_F(MirrorView, TheMirrorsRenderUnderTheirStatusTextWhichGoesAgainAfterwards) {
  MaterialRecord material = *ReadMaterialRecord(mirror);
  material.owner = mirrorObject;
  ASSERT_TRUE(WriteMaterialRecord(mirror, material));
  StatusWatchingFrames watching;
  SetNestedFrameRenderer(&watching);

  // Only full-quality redraws render mirrors.
  SetRenderType(RenderType::Shaded);
  EXPECT_TRUE(PrepareMirrorMaps());
  EXPECT_THAT(watching.shown, testing::IsEmpty());

  // The line holds the text's first 18 characters.
  SetRenderType(RenderType::FullQuality);
  EXPECT_TRUE(PrepareMirrorMaps());
  EXPECT_THAT(watching.shown, testing::ElementsAre("Environment Maps.."));
  EXPECT_EQ(GetStatusLine().Text(), "");
  {
    ScopedAbortAtPoll abort(1);
    EXPECT_FALSE(PrepareMirrorMaps());
  }
  EngineStopFlag::Clear();
  EXPECT_EQ(watching.shown.size(), 2);
  EXPECT_EQ(GetStatusLine().Text(), "");
  SetNestedFrameRenderer(&nestedFrames);
}

/// The scan-line renderer's nested frames, running `before` ahead of each.
class BeforeEachFrame final : public NestedFrameRenderer {
 public:
  RenderResult RenderNestedFrame(const View& view, bool aBuffer, PicturePass& picture) override {
    before();
    return frames.RenderNestedFrame(view, aBuffer, picture);
  }

  ScanlineNestedFrames frames;
  std::function<void()> before;
};

TEST_F(MirrorView, EveryMirrorStartsFromThisRedrawsPictureBeforeAnyRenders) {
  // A second mirror, in front of the first and rendered after it, whose picture is left from an
  // earlier redraw. Several reflectors redo each other: when the first renders, what it sees of
  // the second is the second's picture of this redraw, clear over the viewport, or the part of the
  // sphere map behind it that its tile window names.
  constexpr Pixel kStale = Pixel::FromRgb(13, 77, 201);
  const ImageHandle secondPicture = GetImageRegistry().RegisterImage(
      std::make_unique<Bitmap>(PixelSize{4, 4}, PixelCode::Argb32));
  const ObjectId second =
      AddPanels({{{20, -50}, {60, -20}, {}, secondPicture}}, Pixel::FromRgb(9, 9, 9));
  GetSceneObject(second).matrix = Matrix4::Translation({0, 0, 30});
  const MaterialId secondMirror = ModelMaterialSlots(GetSceneObject(second).Model())[0];
  for (const auto& [material, owner] : {std::pair{mirror, mirrorObject}, {secondMirror, second}}) {
    MaterialRecord record = *ReadMaterialRecord(material);
    record.mappingKind = MappingKind::FlatMirror;
    record.owner = owner;
    record.flags.Set(MaterialFlag::ModelWide);
    ASSERT_TRUE(WriteMaterialRecord(material, record));
  }
  ASSERT_LT(mirror.Index(), secondMirror.Index());
  const Bitmap& secondBitmap = *dynamic_cast<Bitmap*>(ResolveImageHandle(secondPicture));
  // The second's picture as the first mirror's frame starts.
  std::optional<std::pair<PixelSize, std::vector<Pixel>>> seen;
  BeforeEachFrame watching;
  watching.before = [&] {
    if (!seen) seen.emplace(secondBitmap.GetSize(), OpaquePixels(secondBitmap));
  };
  SetNestedFrameRenderer(&watching);
  SetRenderType(RenderType::FullQuality);
  const auto prepared = [&] {
    dynamic_cast<Bitmap*>(ResolveImageHandle(secondPicture))->Clear(kStale);
    seen.reset();
    EXPECT_TRUE(PrepareMirrorMaps());
    ASSERT_TRUE(seen);
  };

  prepared();
  EXPECT_EQ(seen->first, kTargetSize);
  EXPECT_THAT(seen->second, testing::Each(Pixel{}.WithAlpha(kOpaque)));

  // Over a sphere map of the second's object: the part that the map's tile window names.
  const ImageHandle map = GetImageRegistry().RegisterImage(
      std::make_unique<Bitmap>(PixelSize{8, 4}, PixelCode::Argb32));
  constexpr Pixel kMap = Pixel::FromRgb(200, 150, 20);
  dynamic_cast<Bitmap*>(ResolveImageHandle(map))->Clear(kMap);
  MaterialRecord sphereMap{.owner = second,
                           .picture = map,
                           .mappingKind = MappingKind::EnvironmentSphere,
                           .tileWindow = {0, 0, 0x7FFF, 0xFFFF}};
  sphereMap.flags.Set({MaterialFlag::InUse, MaterialFlag::ModelWide});
  ASSERT_TRUE(AppendMaterial(sphereMap));
  prepared();
  EXPECT_EQ(seen->first, (PixelSize{4, 4}));
  EXPECT_THAT(seen->second, testing::Each(kMap));
  SetNestedFrameRenderer(&nestedFrames);
}

TEST_F(MirrorView, AFailedOrRecomputedPreparationCanLeaveTheViewsInWireframe) {
  MaterialRecord material = *ReadMaterialRecord(mirror);
  material.owner = mirrorObject;
  ASSERT_TRUE(WriteMaterialRecord(mirror, material));
  const ScopedValue options(RenderSettings().environmentPasses);
  struct Case {
    EnvironmentPassOptions options;
    bool aborted;
    RenderType after;
  };
  for (const Case& c : {
           Case{{.wireframeAfter = true}, false, RenderType::FullQuality},
           Case{{.recompute = true}, false, RenderType::FullQuality},
           Case{{.recompute = true, .wireframeAfter = true}, false, RenderType::Wireframe},
           Case{{}, true, RenderType::FullQuality},
           Case{{.wireframeAfter = true}, true, RenderType::Wireframe},
       }) {
    SCOPED_TRACE(testing::Message()
                 << c.options.recompute << c.options.wireframeAfter << c.aborted);
    RenderSettings().environmentPasses = c.options;
    SetRenderType(RenderType::FullQuality);
    {
      std::optional<ScopedAbortAtPoll> abort;
      if (c.aborted) abort.emplace(1);
      EXPECT_EQ(PrepareMirrorMaps(), !c.aborted);
    }
    EngineStopFlag::Clear();
    EXPECT_EQ(GetViewSettings().renderType, c.after);
  }
}

/// The scan-line renderer's nested frames, noting the scene's render flags at each.
class FlagWatchingFrames final : public NestedFrameRenderer {
 public:
  RenderResult RenderNestedFrame(const View& view, bool aBuffer, PicturePass& picture) override {
    seen.push_back(RenderSettings().flags);
    return frames.RenderNestedFrame(view, aBuffer, picture);
  }

  ScanlineNestedFrames frames;
  std::vector<Flags<SceneRenderFlag>> seen;
};

TEST_F(MirrorView, WhileAMirrorRendersTheFlipFlagsSayWhichWayThePictureBehindItRuns) {
  PairWithASphereMap(GetImageRegistry().RegisterImage(
      std::make_unique<Bitmap>(PixelSize{8, 4}, PixelCode::Argb32)));
  const MaterialId sphere = ReadMaterialRecord(mirror)->partner;
  MaterialRecord map = *ReadMaterialRecord(sphere);
  map.textureRange = {0x10000, 0, 0, 0x10000};  // backwards across only
  ASSERT_TRUE(WriteMaterialRecord(sphere, map));
  FlagWatchingFrames watching;
  SetNestedFrameRenderer(&watching);
  SetRenderType(RenderType::FullQuality);
  EXPECT_TRUE(PrepareMirrorMaps());
  ASSERT_EQ(watching.seen.size(), 1);
  EXPECT_TRUE(watching.seen[0].Has(SceneRenderFlag::ReflectionFlippedX));
  EXPECT_FALSE(watching.seen[0].Has(SceneRenderFlag::ReflectionFlippedY));
  EXPECT_FALSE(RenderSettings().flags.HasAny(SceneRenderFlag::ReflectionFlippedX,
                                             SceneRenderFlag::ReflectionFlippedY));
  SetNestedFrameRenderer(&nestedFrames);
}

TEST_F(MirrorView, TheHostHearsOfAPreparationWithReflectorsAndOfItsEnd) {
  MaterialRecord material = *ReadMaterialRecord(mirror);
  material.owner = mirrorObject;
  ASSERT_TRUE(WriteMaterialRecord(mirror, material));
  Bitmap bitmap(kTargetSize, PixelCode::Argb32);
  ViewRenderTarget target;
  target.AddFilterOutput(&bitmap);
  const auto redraw = [&](RenderType type) {
    RecordingHost host;
    SetRenderType(type);
    EXPECT_EQ(target.Render(), RedrawResult::Done);
    std::vector<HostStatusCode> statuses;
    for (const HostStatusMessage& message : host.statuses) {
      EXPECT_THAT(message.arguments, testing::IsEmpty());
      statuses.push_back(message.code);
    }
    std::vector<HostProgressCode> progress;
    for (const HostProgressMessage& message : host.progress) progress.push_back(message.code);
    return std::pair(statuses, progress);
  };
  using testing::ElementsAre;
  using testing::IsEmpty;
  using testing::Pair;

  // Whatever the render type: only full quality prepares anything, but the count comes first.
  for (const RenderType type : {RenderType::FullQuality, RenderType::Shaded}) {
    EXPECT_THAT(redraw(type),
                Pair(ElementsAre(HostStatusCode::PreparingReflections, HostStatusCode::Finished),
                     ElementsAre(HostProgressCode::Finished)));
  }
  // Without mirrors in the scene's settings, or without reflectors, the host hears nothing.
  RenderSettings().flags.Clear(SceneRenderFlag::SceneReflections);
  EXPECT_THAT(redraw(RenderType::FullQuality), Pair(IsEmpty(), IsEmpty()));
  RenderSettings().flags.Set(SceneRenderFlag::SceneReflections);
  material.mappingKind = MappingKind::None;
  ASSERT_TRUE(WriteMaterialRecord(mirror, material));
  EXPECT_THAT(redraw(RenderType::FullQuality), Pair(IsEmpty(), IsEmpty()));
}

TEST_F(MirrorView, ARegionRedrawRendersOnlyTheMirrorsInTheRegion) {
  // Two mirrors of their own pictures, across the left half's edge and right of it; the region
  // is the left half.
  HideObject(mirrorObject);
  std::vector<ImageHandle> pictures;
  for (const float left : {-60.0f, 20.0f}) {
    pictures.push_back(GetImageRegistry().RegisterImage(
        std::make_unique<Bitmap>(PixelSize{4, 4}, PixelCode::Argb32)));
    const ObjectId panel =
        AddPanels({{{left, -40}, {left + 70, 40}, {}, pictures.back()}}, Pixel::FromRgb(9, 9, 9));
    const MaterialId material = ModelMaterialSlots(GetSceneObject(panel).Model())[0];
    MaterialRecord record = *ReadMaterialRecord(material);
    record.mappingKind = MappingKind::FlatMirror;
    record.owner = panel;
    ASSERT_TRUE(WriteMaterialRecord(material, record));
  }
  const auto sizeOf = [&](int i) { return ResolveImageHandle(pictures[i])->GetSize(); };

  Bitmap bitmap(kTargetSize, PixelCode::Argb32);
  ViewRenderTarget target;
  target.AddFilterOutput(&bitmap);
  target.region = PixelRect{0, 0, kTargetSize.width / 2, kTargetSize.height};
  SetRenderType(RenderType::FullQuality);
  ASSERT_EQ(target.Render(), RedrawResult::Done);
  // The first reaches from pixel 40 to 110, 30 to 120 with the margin, and the region's pixels 0
  // to 99 to 109; its lines are all in the region.
  EXPECT_EQ(sizeOf(0), (PixelSize{109 - 30 + 1, 81 + 2 * 10}));
  EXPECT_EQ(sizeOf(1), (PixelSize{4, 4}));
  // The marks are gone again.
  for (const ObjectId object : ObjectsInUse()) {
    EXPECT_FALSE(GetSceneObject(object).flags.Has(ObjectFlag::InRegion)) << object.Index();
  }

  // The whole target renders both.
  target.region.reset();
  SetRenderType(RenderType::FullQuality);
  ASSERT_EQ(target.Render(), RedrawResult::Done);
  EXPECT_NE(sizeOf(1), (PixelSize{4, 4}));
}

TEST_F(MirrorView, ForAPictureOutputAMirrorRendersThroughTheHostsDescriptorOverItsBackground) {
  // A background that the output-list path never shows: it clears mirror pictures black.
  const Pixel kBackground = Pixel::FromRgb(200, 100, 30);
  RenderSettings().background.colour = {0xC800, 0x6400, 0x1E00, 0};
  SetRenderType(RenderType::FullQuality);
  ASSERT_EQ(RenderMirrorView(mirror), MirrorViewResult::Rendered);
  const std::vector<Pixel> overBlack = OpaquePixels(Picture());
  ASSERT_THAT(overBlack, testing::Not(testing::Contains(kBackground)));

  // The host asks for the passes of its picture output; the scene's flag lets them through.
  PictureOutputHost& host = GetPictureOutputHost();
  const ScopedValue passesToPicture(host.passesToPicture, true);
  const ScopedValue environment(host.environment);
  host.environment = {.width = 640, .height = 480, .format = PixelCode::Rgb24, .fileFlags = 3};
  ASSERT_EQ(RenderMirrorView(mirror), MirrorViewResult::Rendered) << "without the scene flag";
  EXPECT_EQ(OpaquePixels(Picture()), overBlack);
  RenderSettings().flags.Set(SceneRenderFlag::OutputSizedPasses);
  ASSERT_EQ(RenderMirrorView(mirror), MirrorViewResult::Rendered);

  // The same reflection, with the plain background colour where nothing is.
  const std::vector<Pixel> overPlain = OpaquePixels(Picture());
  ASSERT_EQ(overPlain.size(), overBlack.size());
  // Inside the boxes the pictures agree; only their edges, which coverage mixes with what lies
  // behind, may not.
  const int32_t width = Picture().GetSize().width;
  const auto empty = [&](ptrdiff_t i) {
    return i < 0 || i >= std::ssize(overBlack) ||
           overBlack[static_cast<size_t>(i)] == Pixel::FromRgb(0, 0, 0);
  };
  // Two pixels from anything empty.
  const auto deepInside = [&](ptrdiff_t i) {
    for (const ptrdiff_t d : {ptrdiff_t{1}, ptrdiff_t{2}, ptrdiff_t{width}, ptrdiff_t{2 * width}}) {
      if (empty(i - d) || empty(i + d)) return false;
    }
    return true;
  };
  size_t background = 0, inside = 0;
  for (ptrdiff_t i = 0; i < std::ssize(overPlain); ++i) {
    const Pixel shown = overPlain[static_cast<size_t>(i)];
    if (empty(i)) {
      background += shown == kBackground;
    } else if (deepInside(i)) {
      ++inside;
      EXPECT_EQ(shown, overBlack[static_cast<size_t>(i)]) << i;
    }
  }
  EXPECT_GT(inside, 1000);
  EXPECT_GT(background, overPlain.size() / 2);
  // The descriptor is set for the pass's pictures and keeps its own size.
  const OutputDescriptor& descriptor = host.environment;
  EXPECT_EQ(descriptor.background, OutputBackground::Plain);
  EXPECT_EQ(descriptor.format, PixelCode::Argb32);
  EXPECT_EQ(descriptor.fileType, ImageFileTypeCode::Tga);
  EXPECT_EQ(descriptor.fileFlags, 0);
  EXPECT_EQ((PixelSize{descriptor.width, descriptor.height}), (PixelSize{640, 480}));

  // Paired with an environment sphere of its own picture, the mirror lies over the background
  // picture, scaled to its output.
  const Pixel kPicture = Pixel::FromRgb(20, 180, 90);
  auto behind = std::make_unique<Bitmap>(PixelSize{8, 8}, PixelCode::Argb32);
  std::ranges::fill(AsMutablePixels(behind->GetPixelBuffer()), kPicture);
  RenderSettings().background.picture = GetImageRegistry().RegisterImage(std::move(behind));
  PairWithASphereMap(RenderSettings().background.picture);
  ASSERT_EQ(RenderMirrorView(mirror), MirrorViewResult::Rendered);
  EXPECT_EQ(descriptor.background, OutputBackground::Picture);
  const std::vector<Pixel> overPicture = OpaquePixels(Picture());
  EXPECT_THAT(overPicture, testing::Contains(kPicture));
  EXPECT_THAT(overPicture, testing::Not(testing::Contains(kBackground)));

  // A failed allocation or an abort anywhere in the pass leaves the descriptor as the host gave
  // it, and the next pass is right.
  for (const bool abort : {false, true}) {
    bool struck = true;
    int nth = 1;
    for (; struck && nth < 300; ++nth) {
      {
        std::optional<ScopedAllocationFailure> failure;
        std::optional<ScopedAbortAtPoll> aborts;
        abort ? (void)aborts.emplace(nth) : (void)failure.emplace(nth);
        (void)RenderMirrorView(mirror);
        struck = abort ? aborts->HasAborted() : failure->HasFailed();
      }
      EngineStopFlag::Clear();
      EXPECT_EQ((PixelSize{descriptor.width, descriptor.height}), (PixelSize{640, 480})) << nth;
      ASSERT_EQ(RenderMirrorView(mirror), MirrorViewResult::Rendered) << nth;
      ASSERT_EQ(OpaquePixels(Picture()), overPicture) << nth;
    }
    EXPECT_GT(nth, 3) << abort;
  }
}

TEST_F(MirrorView, ForAHostsOutputPictureAMirrorShowsTheOutputsBackgroundWhereItReflectsNothing) {
  // A background picture of many colours, behind a mirror paired with an environment sphere.
  auto colours = std::make_unique<Bitmap>(PixelSize{5, 4}, PixelCode::Argb32);
  const std::span<Pixel> colourPixels = AsMutablePixels(colours->GetPixelBuffer());
  for (size_t i = 0; i < colourPixels.size(); ++i) {
    colourPixels[i] = Pixel::FromRgb(static_cast<int>(12 * i), 250 - static_cast<int>(11 * i),
                                     static_cast<int>(i % 3) * 120, kOpaque);
  }
  const std::vector<Pixel> colourList(colourPixels.begin(), colourPixels.end());
  RenderSettings().background.picture = GetImageRegistry().RegisterImage(std::move(colours));
  SetRenderType(RenderType::FullQuality);
  ASSERT_EQ(RenderMirrorView(mirror), MirrorViewResult::Rendered);
  const std::vector<Pixel> overBlack = OpaquePixels(Picture());
  const auto [left, top, right, bottom] = Range();
  const int32_t width = right - left + 1;
  const int32_t height = bottom - top + 1;
  const auto empty = [&](int32_t x, int32_t y) {
    return x < 0 || y < 0 || x >= width || y >= height ||
           overBlack[static_cast<size_t>(y * width + x)] == Pixel::FromRgb(0, 0, 0);
  };
  const auto emptyRound = [&](int32_t x, int32_t y) {
    return empty(x, y) && empty(x - 1, y) && empty(x + 1, y) && empty(x, y - 1) && empty(x, y + 1);
  };

  // Paired, the mirror lies over the sphere's picture stretched over the whole of it: each of its
  // pixels a block of the mirror's picture, compared away from the blocks' edges.
  PairWithASphereMap(RenderSettings().background.picture);
  ASSERT_EQ(RenderMirrorView(mirror), MirrorViewResult::Rendered);
  const std::vector<Pixel> overSphere = OpaquePixels(Picture());
  const auto block = [](int32_t at, int32_t size, int32_t blocks) { return at * blocks / size; };
  int inBlocks = 0;
  for (int32_t y = 1; y + 1 < height; ++y) {
    for (int32_t x = 1; x + 1 < width; ++x) {
      if (!emptyRound(x, y) || block(x - 1, width, 5) != block(x + 1, width, 5) ||
          block(y - 1, height, 4) != block(y + 1, height, 4)) {
        continue;
      }
      ++inBlocks;
      Pixel expected =
          colourList[static_cast<size_t>(block(y, height, 4) * 5 + block(x, width, 5))];
      expected.alpha = kOpaque;
      ASSERT_EQ(overSphere[static_cast<size_t>(y * width + x)], expected) << x << ", " << y;
    }
  }
  EXPECT_GT(inBlocks, static_cast<int>(overBlack.size() / 3));

  // What the output shows behind the scene: the background alone, at the output's size.
  const TempFolder folder;
  const OutputDescriptor output{.outputFile = folder.PathOf("background.tga"),
                                .width = kTargetSize.width,
                                .height = kTargetSize.height,
                                .background = OutputBackground::Picture};
  std::vector<ObjectId> meshes;
  for (const ObjectId object : ObjectsInUse()) {
    if (GetSceneObject(object).type == ObjectType::Mesh) meshes.push_back(object);
  }
  for (const ObjectId object : meshes) HideObject(object);
  ASSERT_EQ(RenderFrameToPicture(output), PictureRenderStatus::Done);
  for (const ObjectId object : meshes) ShowObject(object);
  Bitmap background(output.outputFile);
  ASSERT_EQ(background.LoadFromSourceFile(), ImageStatus::Done);
  const std::span<const Pixel> backgroundPixels = AsPixels(background.GetPixelBuffer());

  // The mirror of that output, and of one twice its size: the output's projection is the view's,
  // so both show the background where the view's frame would.
  PictureOutputHost& host = GetPictureOutputHost();
  const ScopedValue passesToPicture(host.passesToPicture, true);
  const ScopedValue environment(host.environment, OutputDescriptor{});
  RenderSettings().flags.Set(SceneRenderFlag::OutputSizedPasses);
  for (const int scale : {1, 2}) {
    const Bitmap outputPicture({kTargetSize.width * scale, kTargetSize.height * scale},
                               PixelCode::Argb32);
    const ScopedValue outputOfHost(host.outputPicture, &outputPicture);
    ASSERT_EQ(RenderMirrorView(mirror), MirrorViewResult::Rendered);
    const std::vector<Pixel> overBackground = OpaquePixels(Picture());
    ASSERT_EQ(overBackground.size(), overBlack.size());

    // Where nothing is reflected, with a pixel to spare round the reflections' edges, the mirror
    // shows the output's background at the same place of the output.
    int compared = 0;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        if (!emptyRound(x, y)) continue;
        ++compared;
        Pixel expected =
            backgroundPixels[static_cast<size_t>((top + y) * kTargetSize.width + left + x)];
        expected.alpha = kOpaque;
        ASSERT_EQ(overBackground[static_cast<size_t>(y * width + x)], expected)
            << scale << ": " << x << ", " << y;
      }
    }
    EXPECT_GT(compared, static_cast<int>(overBlack.size() / 3)) << scale;
  }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, MirrorView,
                         testing::Values(RenderType::Shaded, RenderType::FullQuality));

TEST(MirrorReflection, ReflectsPointsInTheirPlaneAndKeepsThePlane) {
  const MirrorPlane plane{{10, -5, 3}, Vec3d{1, 2, 2} / 3.0};
  const Matrix4 reflection = ReflectionInPlane(plane);
  for (const Vec3d p : {Vec3d{0, 0, 0}, Vec3d{30, 7, -12}, Vec3d{-4, 100, 5}}) {
    const Vec3d expected = p - plane.normal * (2 * Dot(plane.normal, p - plane.point));
    const Vec3 reflected = reflection.TransformPoint(p.As<float>());
    EXPECT_NEAR(reflected.x, expected.x, 1e-3);
    EXPECT_NEAR(reflected.y, expected.y, 1e-3);
    EXPECT_NEAR(reflected.z, expected.z, 1e-3);
  }
  const Vec3 onPlane = reflection.TransformPoint(plane.point.As<float>());
  EXPECT_NEAR(onPlane.x, 10, 1e-4);
  EXPECT_NEAR(onPlane.y, -5, 1e-4);
  EXPECT_NEAR(onPlane.z, 3, 1e-4);
}

}  // namespace
}  // namespace loomcast
