// A whole frame with a flat mirror, rendered through the engine as a host has it: the redraw first
// renders the mirror's reflection, and the mirror's face then shows that picture through its
// layer. Wherever the mirror is seen, the frame must be what an ordinary frame of the scene
// reflected by hand shows there, pixel for pixel.
//
// Only full-quality redraws prepare reflections, so only the A-buffer path draws mirrors.
#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <utility>

#include "engine/image/bitmap.h"
#include "engine/image/image_handle.h"
#include "engine/image/image_registry.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/texture/texture_edits.h"
#include "engine/system/engine_system.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/render/coloured_boxes.h"
#include "tests/support/render/software_frame.h"

namespace loomcast {
namespace {

/// The mirror's colour where only its outline is wanted.
constexpr Pixel kOutline = Pixel::FromRgb(255, 0, 255);

/// A black mirror shows its layer unchanged: unlit, laid over black; lit, as a full highlight
/// with no light to add. Each of its pixels shows the one texel rendered for it; averaged over the
/// pixel's footprint, a sixteenth of each neighbouring texel below and left may join in at the
/// reflection's edges, since the area samplers count a sliver of a texel as a sixteenth and the
/// coordinates reach the footprint's edges a 256th short.
struct MirrorSurface {
  const char* name;
  bool unlit = false;
  float highlightStrength = 0;
  bool filteredTextures = false;
  int levels = 0;  ///< How far a pixel may lie from the reflection's, in each of R, G and B.
  /// The mirror's lower left corner; the frame runs from -100 to 100 across and -75 to 75 up.
  Vec2 lowerLeft{-80, -60};
};
void PrintTo(const MirrorSurface& surface, std::ostream* out) { *out << surface.name; }

class MirrorFrame : public testing::TestWithParam<MirrorSurface> {
 protected:
  MirrorFrame() {
    EXPECT_TRUE(engine.Initialize());
    SetUpStage();
    RenderSettings().background.colour = {};
    RenderSettings().flags.Set(SceneRenderFlag::FilteredTextures, GetParam().filteredTextures);
    UpdateProjection();
    // A mirror in the plane z = 0, facing the camera, with two boxes in front of it whose
    // reflections lie beside them.
    const ImageHandle picture = GetImageRegistry().RegisterImage(
        std::make_unique<Bitmap>(PixelSize{4, 4}, PixelCode::Argb32));
    mirrorObject = AddPanels({{GetParam().lowerLeft, {70, 50}, {}, picture}}, kBlack);
    ObjectRecord& record = GetSceneObject(mirrorObject);
    record.flags.Set(ObjectFlag::Unlit, GetParam().unlit);
    record.highlightStrength = GetParam().highlightStrength;
    mirror = ModelMaterialSlots(record.Model())[0];
    MaterialRecord material = *ReadMaterialRecord(mirror);
    material.mappingKind = MappingKind::FlatMirror;
    material.colourMap = ColourMap::None;
    material.owner = mirrorObject;
    EXPECT_TRUE(WriteMaterialRecord(mirror, material));
    UpdateObjectMaterialSummary(mirrorObject);
    for (const auto& [box, colour] : kBoxes) AddColouredBox(box, colour);
  }
  ~MirrorFrame() override { SetRenderType(RenderType::Wireframe); }

  static Frame Render() {
    const SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);
    EXPECT_EQ(frame.redraw, RedrawResult::Done);
    EXPECT_EQ(frame.report.result, RenderResult::Done);
    return frame.picture;
  }

  static constexpr std::pair<Box3, Pixel> kBoxes[] = {
      {{{30, 0, 70}, {55, 25, 110}}, Pixel::FromRgb(220, 40, 30)},
      {{{-60, -45, 10}, {-35, -20, 40}}, Pixel::FromRgb(30, 200, 60)},
  };

  EngineSystem engine;
  ObjectId mirrorObject;
  MaterialId mirror;
};

TEST_P(MirrorFrame, ShowsOnScreenTheSceneReflectedByHand) {
  const Frame frame = Render();

  // The mirror's outline: the same frame with the mirror a plain panel of its own colour.
  MaterialRecord material = *ReadMaterialRecord(mirror);
  material.mappingKind = MappingKind::None;
  ASSERT_TRUE(WriteMaterialRecord(mirror, material));
  ObjectRecord& record = GetSceneObject(mirrorObject);
  record.colour = ToSceneColour(kOutline);
  record.flags.Set(ObjectFlag::Unlit);
  const Frame outline = Render();

  // What the mirror must show: the boxes reflected by hand, without the mirror or the originals.
  for (const ObjectId object : ObjectsInUse()) {
    if (GetSceneObject(object).type == ObjectType::Mesh) HideObject(object);
  }
  for (const auto& [box, colour] : kBoxes) AddColouredBox(MirroredInZ(box), colour);
  const Frame expected = Render();

  // Every pixel of the mirror whose neighbours are all mirror too.
  const auto inside = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (ColourDistance(outline.At(x + dx, y + dy), kOutline) != 0) return false;
      }
    }
    return true;
  };
  int compared = 0, reflected = 0, wrong = 0;
  for (int y = 1; y + 1 < kTargetSize.height; ++y) {
    for (int x = 1; x + 1 < kTargetSize.width; ++x) {
      if (!inside(x, y)) continue;
      ++compared;
      if (ColourDistance(expected.At(x, y), kBlack) != 0) ++reflected;
      if (ColourDistance(frame.At(x, y), expected.At(x, y)) > GetParam().levels && ++wrong <= 10) {
        ADD_FAILURE() << "at " << x << ", " << y << ": " << testing::PrintToString(frame.At(x, y))
                      << " where the reflection is " << testing::PrintToString(expected.At(x, y));
      }
    }
  }
  // Most of the mirror is seen, and both reflections lie in it.
  EXPECT_GT(compared, 12'000);
  EXPECT_GT(reflected, 500);
  EXPECT_EQ(wrong, 0) << "of " << compared << " pixels";
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, MirrorFrame,
    testing::Values(
        MirrorSurface{.name = "Unlit", .unlit = true},
        MirrorSurface{.name = "FullHighlight", .highlightStrength = 1},
        MirrorSurface{.name = "AveragedOverThePixel",
                      .unlit = true,
                      .filteredTextures = true,
                      .levels = 2 * 255 / 16},
        MirrorSurface{.name = "PastTheLeftEdge", .unlit = true, .lowerLeft = {-130, -60}},
        MirrorSurface{.name = "PastTheLowerLeftCorner", .unlit = true, .lowerLeft = {-130, -90}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace loomcast
