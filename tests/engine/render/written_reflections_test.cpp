// Reflections written as a scene file and loaded as one. A mirror's faces must show what it
// reflects, as a picture over the surface, where the reflected geometry works out to by hand; a
// ball's panorama must see the scene in the directions that its longitude and latitude name.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "engine/image/bitmap.h"
#include "engine/image/image_handle.h"
#include "engine/render/environment/scanline_nested_frames.h"
#include "engine/scene/material/material_store.h"
#include "engine/shading/nested_frame.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/render/software_frame.h"
#include "tests/support/scene_file/scene_loading.h"

namespace loomcast {
namespace {

namespace sw = scene_writer;

constexpr Pixel kBoxColour = Pixel::FromRgb(220, 40, 30);

class WrittenReflections : public DeviceTest {
 protected:
  WrittenReflections() { SetNestedFrameRenderer(&nestedFrames); }
  ~WrittenReflections() override {
    SetNestedFrameRenderer(nullptr);
    SetRenderType(RenderType::Wireframe);
  }

  ScanlineNestedFrames nestedFrames;
};

/// How a written mirror is finished: every way shows the reflection as it is.
struct MirrorFinish {
  const char* name;
  bool unlit = false;
  /// The file says the object has no mirror, as a file written before its materials changed may.
  bool staleSummary = false;
};
void PrintTo(const MirrorFinish& finish, std::ostream* out) { *out << finish.name; }

class WrittenMirror : public WrittenReflections,
                      public testing::WithParamInterface<MirrorFinish> {};

TEST_P(WrittenMirror, ShowsTheBoxInFrontOfItWhereItsReflectionLiesInItsOwnColours) {
  // A black mirror that fills the frame in the plane z = 0, under a white ambient light; an unlit
  // box in front of it, to the right, of a colour that no brightening leaves as it is.
  constexpr Pixel kColour = Pixel::FromRgb(40, 200, 230);
  sw::Scene scene;
  scene.settings.ambient = {255, 255, 255};
  const sw::PictureNumber picture = scene.AddPlaceholderPicture();
  // The coordinates that the file keeps for the mirror say nothing: a frame projects its own.
  sw::Mesh quad = sw::Quad();
  for (sw::Face& face : quad.faces) {
    for (sw::Corner& corner : face.corners) corner.u = corner.v = 0;
  }
  sw::Node& mirror = scene.AddMesh("Mirror", std::move(quad))
                         .Paint({0, 0, 0})
                         .Layer({.picture = picture, .reflection = sw::Reflection::Mirror});
  if (GetParam().unlit) {
    mirror.Unlit();
  } else {
    mirror.Highlight(1, 5);
  }
  if (GetParam().staleSummary) mirror.materialSummary = 0;
  scene.AddMesh("Box", sw::Box(20, 20, 20))
      .Paint({kColour.red, kColour.green, kColour.blue})
      .Unlit()
      .At({60, 0, 40});
  ASSERT_TRUE(OpenScene(scene));

  const SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);
  ASSERT_EQ(frame.redraw, RedrawResult::Done);
  // Reflected in z = 0 the box's centre lies at (60, 0, -40); the eye, 226.786 in front of the
  // plane where one unit is one pixel, sees it 60 x 226.786 / 266.786 = 51 pixels right of the
  // centre. The box itself covers the frame from 57.6 pixels right of the centre on.
  const auto at = [&frame](int right) {
    Pixel p = frame.picture.FromCentre(right, 0);
    p.alpha = kColour.alpha;
    return p;
  };
  EXPECT_EQ(at(51), kColour);
  EXPECT_EQ(at(70), kColour);  // the box itself
  // Elsewhere the mirror sees nothing: the frame's black background.
  EXPECT_EQ(at(-60), Pixel::FromRgb(0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Finishes, WrittenMirror,
    testing::Values(MirrorFinish{.name = "Unlit", .unlit = true},
                    MirrorFinish{.name = "FullHighlight"},
                    MirrorFinish{.name = "StaleSummary", .unlit = true, .staleSummary = true}),
    [](const auto& test) { return std::string(test.param.name); });

/// An unlit wall behind a ball that shines with a panorama of the scene; `summary` replaces what
/// the file says of the ball's materials.
sw::Scene BallBeforeWall(std::optional<uint16_t> summary = std::nullopt) {
  sw::Scene scene;
  const sw::PictureNumber picture = scene.AddPlaceholderPicture();
  scene.AddMesh("Wall", sw::Quad(2000, 2000))
      .Paint({kBoxColour.red, kBoxColour.green, kBoxColour.blue})
      .Unlit()
      .At({0, 0, -200});
  scene.AddMesh("Ball", sw::Sphere(40))
      .Highlight(1, 5)
      .Layer({.picture = picture, .reflection = sw::Reflection::Environment})
      .materialSummary = summary;
  return scene;
}

TEST_F(WrittenReflections, APanoramaSeesTheWallBehindTheBallAtHalfATurn) {
  // An unlit wall behind a shining ball, and nothing else: from the ball's centre the wall fills
  // the view along -z, which is half a turn of longitude on the horizon, the middle of the
  // panorama; along +z, longitude 0 at its left edge, there is nothing.
  ASSERT_TRUE(OpenScene(BallBeforeWall()));

  ASSERT_EQ(RenderSoftwareFrame(kTargetSize, RenderType::FullQuality).redraw, RedrawResult::Done);
  const Bitmap* panorama = nullptr;
  for (int i = 0; i < MaterialCount(); ++i) {
    const std::optional<MaterialRecord> m =
        ReadMaterialRecord(MaterialId(static_cast<uint16_t>(i)));
    if (m && m->mappingKind == MappingKind::RenderedEnvironment) {
      panorama = dynamic_cast<const Bitmap*>(ResolveImageHandle(m->picture));
    }
  }
  ASSERT_NE(panorama, nullptr);
  const PixelSize size = panorama->GetSize();
  ASSERT_EQ(size, (PixelSize{kTargetSize.width, kTargetSize.width / 2}));
  const std::span<const Pixel> pixels = AsPixels(panorama->GetPixelBuffer());
  const auto at = [&](int column) {
    Pixel p = pixels[static_cast<size_t>(size.height / 2 * size.width + column)];
    p.alpha = kBoxColour.alpha;
    return p;
  };
  EXPECT_EQ(at(size.width / 2), kBoxColour);
  EXPECT_EQ(at(0), Pixel::FromRgb(0, 0, 0));
}

TEST_F(WrittenReflections,
       ABallThatReflectsIsDrawnAsItsFileHasItWhateverItsFileSaysOfItsMaterials) {
  // A ball before a wall, written once with the summary of its materials and once with a summary
  // that names none, as a file written before its materials changed may: the summary decides
  // nothing, and the frames must be the same.
  const auto render = [](std::optional<uint16_t> summary) {
    SetUpStage();
    EXPECT_TRUE(OpenScene(BallBeforeWall(summary)));
    return RenderSoftwareFrame(kTargetSize, RenderType::FullQuality).picture;
  };
  const Frame written = render(std::nullopt);
  const Frame stale = render(0);
  int differing = 0;
  for (size_t i = 0; i < written.pixels.size(); ++i) {
    differing += ColourDistance(written.pixels[i], stale.pixels[i]) != 0;
  }
  EXPECT_EQ(differing, 0);
  // The ball is there, before the wall.
  EXPECT_NE(ColourDistance(stale.FromCentre(0, 0), kBoxColour), 0);
  EXPECT_EQ(ColourDistance(stale.FromCentre(90, 60), kBoxColour), 0);
}

}  // namespace
}  // namespace loomcast
