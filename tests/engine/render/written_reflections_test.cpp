// Reflections written as a scene file and loaded as one. A mirror's faces must show what it
// reflects, as a picture over the surface, where the reflected geometry works out to by hand; a
// ball's panorama must see the scene in the directions that its longitude and latitude name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "engine/core/scope_guard.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_handle.h"
#include "engine/render/render_to_picture.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/object_table.h"
#include "engine/shading/texture/texture_edits.h"
#include "tests/support/render/software_frame.h"
#include "tests/support/scene_file/scene_loading.h"

namespace loomcast {
namespace {

namespace sw = scene_writer;

constexpr Pixel kBoxColour = Pixel::FromRgb(220, 40, 30);

/// The picture of the scene's rendered panorama; null when there is none.
const Bitmap* RenderedPanorama() {
  const Bitmap* panorama = nullptr;
  for (int i = 0; i < MaterialCount(); ++i) {
    const std::optional<MaterialRecord> m =
        ReadMaterialRecord(MaterialId(static_cast<uint16_t>(i)));
    if (m && m->mappingKind == MappingKind::RenderedEnvironment) {
      panorama = dynamic_cast<const Bitmap*>(ResolveImageHandle(m->picture));
    }
  }
  return panorama;
}

/// A panorama's colour on its horizon, the middle row, whatever its alpha.
Pixel PixelOnHorizon(const Bitmap& panorama, int column) {
  const PixelSize size = panorama.GetSize();
  Pixel p = AsPixels(
      panorama.GetPixelBuffer())[static_cast<size_t>(size.height / 2 * size.width + column)];
  p.alpha = kBoxColour.alpha;
  return p;
}

using WrittenReflections = WrittenSceneTest;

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

  // Without the scene's reflections no mirror picture is rendered: the mirror shows its picture
  // as it lay, blank.
  scene.settings.sceneReflections = false;
  const Frame without = Render(scene, RenderType::FullQuality);
  Pixel p = without.FromCentre(51, 0);
  p.alpha = kBoxColour.alpha;
  EXPECT_EQ(p, Pixel::FromRgb(0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Finishes, WrittenMirror,
    testing::Values(MirrorFinish{.name = "Unlit", .unlit = true},
                    MirrorFinish{.name = "FullHighlight"},
                    MirrorFinish{.name = "StaleSummary", .unlit = true, .staleSummary = true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(WrittenReflections,
       WhereItsHostRendersPassesToPicturesTheFilesFlagGivesAMirrorItsBackground) {
  // A black unlit mirror that fills the frame, over a background of a colour, with an unlit box
  // in front of it to the right, whose reflection lies 51 pixels right of the centre. The host
  // asks for its reflection passes to render as pictures of its output would. A mirror's picture
  // is rendered over black unless the file's flag lets the passes through the host's output,
  // which lays the background behind what the mirror reflects.
  constexpr Pixel kColour = Pixel::FromRgb(40, 200, 230);
  constexpr sw::Colour kBackground{200, 100, 30};
  PictureOutputHost& host = GetPictureOutputHost();
  const ScopedValue passesToPicture(host.passesToPicture, true);
  const ScopedValue environment(host.environment);
  host.environment = {.width = 640, .height = 480, .format = PixelCode::Rgb24, .fileFlags = 3};
  for (const bool outputSized : {false, true}) {
    sw::Scene scene;
    scene.settings.background = kBackground;
    scene.settings.outputSizedPasses = outputSized;
    const sw::PictureNumber picture = scene.AddPlaceholderPicture();
    scene.AddMesh("Mirror", sw::Quad())
        .Paint({0, 0, 0})
        .Unlit()
        .Layer({.picture = picture, .reflection = sw::Reflection::Mirror});
    scene.AddMesh("Box", sw::Box(20, 20, 20))
        .Paint({kColour.red, kColour.green, kColour.blue})
        .Unlit()
        .At({60, 0, 40});
    const Frame frame = Render(scene, RenderType::FullQuality);
    const auto at = [&frame](int right) {
      Pixel p = frame.FromCentre(right, 0);
      p.alpha = kColour.alpha;
      return p;
    };
    SCOPED_TRACE(outputSized ? "output-sized passes" : "passes over black");
    EXPECT_EQ(at(51), kColour);
    EXPECT_EQ(at(-60), outputSized
                           ? Pixel::FromRgb(kBackground.red, kBackground.green, kBackground.blue)
                           : Pixel::FromRgb(0, 0, 0));
  }
}

/// An unlit wall behind a ball that shines with a panorama of the scene; `summary` replaces what
/// the file says of the ball's materials. A wall that is `mirror` too carries a mirror layer, whose
/// picture is the file "MIRROR.TGA" until its reflection is rendered into it.
sw::Scene BallBeforeWall(std::optional<uint16_t> summary = std::nullopt, bool mirror = false) {
  sw::Scene scene;
  const sw::PictureNumber mirrorPicture = scene.AddPictureFile("MIRROR.TGA");
  const sw::PictureNumber picture = scene.AddPlaceholderPicture();
  sw::Node& wall = scene.AddMesh("Wall", sw::Quad(2000, 2000))
                       .Paint({kBoxColour.red, kBoxColour.green, kBoxColour.blue})
                       .Unlit()
                       .At({0, 0, -200});
  if (mirror) wall.Layer({.picture = mirrorPicture, .reflection = sw::Reflection::Mirror});
  scene.AddMesh("Ball", sw::Sphere(40))
      .Highlight(1, 5)
      .Layer({.picture = picture, .reflection = sw::Reflection::Environment})
      .materialSummary = summary;
  return scene;
}

TEST_F(WrittenReflections, APanoramaSeesTheWallBehindTheBallAtHalfATurn) {
  // An unlit wall behind a shining ball, and nothing else: from the ball's centre the wall fills
  // the view along -z, which is half a turn of longitude on the horizon, the middle of the
  // panorama; along +z, longitude 0 at its left edge, there is nothing. A wall that is a mirror
  // too looks the same: while the environment maps are being prepared its mirror layer is left
  // out, so the wall takes part with its colour and not with the green picture of the file that
  // its mirror holds until the reflection is rendered into it.
  // Under the scene's fog the panorama is made without it, as the surface that shows it is
  // fogged by its own depth: a fog that ends before everything leaves the wall of the frame
  // (220, 40, 30) x (65536 - 58982) >> 16 = (22, 4, 3), and the panorama's wall as it is.
  for (const bool fog : {false, true}) {
    for (const bool mirrorWall : {false, true}) {
      SetUpStage();
      ASSERT_TRUE(RegisterPaintedPicture("MIRROR.TGA", {8, 8},
                                         [](int, int) { return Pixel::FromRgb(0, 200, 0); }));
      sw::Scene scene = BallBeforeWall(std::nullopt, mirrorWall);
      scene.settings.fog = {.enabled = fog, .start = 0, .end = 1, .density = 0.9f};
      ASSERT_TRUE(OpenScene(scene));
      const SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);
      ASSERT_EQ(frame.redraw, RedrawResult::Done);
      const Bitmap* panorama = RenderedPanorama();
      ASSERT_NE(panorama, nullptr);
      const PixelSize size = panorama->GetSize();
      ASSERT_EQ(size, (PixelSize{kTargetSize.width, kTargetSize.width / 2}));
      EXPECT_EQ(PixelOnHorizon(*panorama, size.width / 2), kBoxColour) << mirrorWall << fog;
      EXPECT_EQ(PixelOnHorizon(*panorama, 0), Pixel::FromRgb(0, 0, 0)) << mirrorWall << fog;
      if (fog && !mirrorWall) {
        EXPECT_EQ(ColourDistance(frame.picture.FromCentre(90, 60), Pixel::FromRgb(22, 4, 3)), 0);
      }
    }
  }
}

TEST_F(WrittenReflections, AMirrorShowsTheSideOfABallThatTheLightBehindItReaches) {
  // A white ball in front of an unlit black mirror, lit only by a distant light that shines from
  // behind the mirror toward the eye: the side that the eye sees is dark, and the side that faces
  // the mirror, which the mirror shows, is lit head-on. Seen through the mirror the view is turned
  // inside out, and the ball's normals must turn with it. The ball's centre, (60, 0, 60), lies
  // 60 x 226.786 / 166.786 = 82 pixels right of the frame's centre, and its reflection, at
  // (60, 0, -60), 60 x 226.786 / 286.786 = 47 pixels right.
  sw::Scene scene;
  scene.settings.ambient = {0, 0, 0};
  const sw::PictureNumber picture = scene.AddPlaceholderPicture();
  scene.AddMesh("Mirror", sw::Quad())
      .Paint({0, 0, 0})
      .Unlit()
      .Layer({.picture = picture, .reflection = sw::Reflection::Mirror});
  scene.AddMesh("Ball", sw::Sphere(12, 24, 12)).Paint({255, 255, 255}).At({60, 0, 60});
  scene.AddDistantLight("Back", {0, 0, -1000});
  ASSERT_TRUE(OpenScene(scene));

  const SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);
  ASSERT_EQ(frame.redraw, RedrawResult::Done);
  EXPECT_GE(frame.picture.FromCentre(47, 0).red, 240);
  EXPECT_EQ(frame.picture.FromCentre(82, 0).red, 0);
}

TEST_F(WrittenReflections, AHighlightThatOnlyAMirrorShowsNeitherFlaresNorTakesTheFramesFlaresAway) {
  // A shiny ball before an unlit black mirror, with the file's flares on. A bulb before the ball
  // gives it a highlight that the eye sees; a bulb between the ball and the mirror gives its back
  // one that only the mirror's picture shows. A picture's pixels are not the frame's: the frame
  // flares from its own highlight, and the one in the mirror neither flares nor switches the
  // frame's flares off.
  const auto render = [&](bool flares) {
    sw::Scene scene;
    scene.settings.ambient = {0, 0, 0};
    scene.settings.flares = {.enabled = flares, .intensity = 30};
    const sw::PictureNumber picture = scene.AddPlaceholderPicture();
    scene.AddMesh("Mirror", sw::Quad(400, 300))
        .Paint({0, 0, 0})
        .Unlit()
        .Layer({.picture = picture, .reflection = sw::Reflection::Mirror});
    scene.AddMesh("Ball", sw::Sphere(30, 32, 16))
        .Paint({60, 90, 200})
        .Highlight(1, 8)
        .At({0, 0, 60});
    scene.AddBulb("Front", {-200, 200, 400});
    scene.AddBulb("Behind", {0, 0, 15});
    return Render(scene, RenderType::FullQuality);
  };
  const Frame flared = render(true), plain = render(false);
  int raised = 0;
  for (size_t i = 0; i < flared.pixels.size(); ++i) raised += flared.pixels[i] != plain.pixels[i];
  EXPECT_GT(raised, 100);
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

/// Where a ball's panorama, seen along the reflection at a point of the ball, looks.
enum class Reflected { Nothing, Wall, Unsure };

/// What the ball of radius `r` at the origin reflects at the frame's pixel (`x`, `line`): the eye
/// stands `kEyeDistance` in front of the plane z = 0, where one unit is one pixel, and the wall
/// of half width `half` stands at z = `wallZ`. The view V from the point P to the eye is mirrored
/// about the normal, D = 2 (N.V) N - V; the panorama is read where D meets the environment sphere
/// of 3 reaches around the centre, a reach being half the ball's box diagonal, r sqrt 3: at Q =
/// P + t D with t = 3 reach - D.P + 1, and the direction Q / |Q| from the centre meets the wall
/// when it leans off -z by less than the wall's edge does. Directions within 10 degrees of that
/// edge, and points within a pixel and a half of the outline, are Unsure: the frame's normals are
/// interpolated over facets.
Reflected ReflectedAt(int x, int line, double r, double wallZ, double half) {
  const double distance = scene_writer::kEyeDistance;
  const Vec3d eye{0, 0, distance};
  const Vec3d onScreen{x + 0.5 - kTargetSize.width / 2.0, kTargetSize.height / 2.0 - line - 0.5, 0};
  const double outline = r * distance / std::sqrt(distance * distance - r * r);
  if (Length(onScreen) > outline - 1.5) return Reflected::Unsure;
  const Vec3d ray = Normalized(onScreen - eye);
  const double b = Dot(eye, ray);
  const Vec3d p = eye + ray * (-b - std::sqrt(b * b - Dot(eye, eye) + r * r));
  const Vec3d n = p / r;
  const Vec3d v = -ray;
  const Vec3d d = n * (2 * Dot(n, v)) - v;
  const Vec3d q = p + d * (3 * r * std::sqrt(3.0) - Dot(d, p) + 1);
  const Vec3d e = Normalized(q);
  // How far the direction leans off -z toward the nearer of the wall's sides, in degrees.
  const double lean =
      std::atan2(std::max(std::abs(e.x), std::abs(e.y)), -e.z) * 180 / std::numbers::pi;
  const double edge = std::atan(half / -wallZ) * 180 / std::numbers::pi;
  if (lean > edge + 10) return Reflected::Nothing;
  if (lean < edge - 10) return Reflected::Wall;
  return Reflected::Unsure;
}

TEST_F(WrittenReflections, ABallBeforeAWallShowsTheWallOnlyWhereItsReflectionTurnsBehindIt) {
  // An unlit wall behind a ball that reflects a panorama of the scene, with no light and no
  // ambient light: the ball's own colour adds nothing, and what it shows is the panorama as a
  // highlight, the panorama's colour e raised by the specular level l = trunc(strength x 255):
  // ((255 (e + 1)) >> 8) (l + 1) >> 8. Seen from the eye most of the ball reflects the empty space
  // in front of it and is black; only a ring at its outline, where the reflection turns behind
  // the ball, reflects the wall. At strength 1 the ring has the wall's own colour and merges
  // with it, so the ball looks black and a little small; at 0.5, l = 127, the ring is
  // (220, 40, 30) x 128 / 256 = (110, 20, 15).
  constexpr double kRadius = 40, kWallZ = -200, kHalf = 1000;
  sw::Scene scene;
  scene.settings.ambient = {0, 0, 0};
  const sw::PictureNumber picture = scene.AddPlaceholderPicture();
  scene.AddMesh("Wall", sw::Quad(2 * kHalf, 2 * kHalf))
      .Paint({kBoxColour.red, kBoxColour.green, kBoxColour.blue})
      .Unlit()
      .At({0, 0, kWallZ});
  scene.AddMesh("Ball", sw::Sphere(kRadius, 32, 16))
      .Highlight(0.5f, 5)
      .Layer({.picture = picture, .reflection = sw::Reflection::Environment});
  ASSERT_TRUE(OpenScene(scene));
  const SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);
  ASSERT_EQ(frame.redraw, RedrawResult::Done);

  constexpr Pixel kRing = Pixel::FromRgb(110, 20, 15);
  int nothing = 0, wall = 0, wrong = 0;
  for (int line = 0; line < kTargetSize.height; ++line) {
    for (int x = 0; x < kTargetSize.width; ++x) {
      const Reflected seen = ReflectedAt(x, line, kRadius, kWallZ, kHalf);
      if (seen == Reflected::Unsure) continue;
      const Pixel expected = seen == Reflected::Nothing ? Pixel::FromRgb(0, 0, 0) : kRing;
      (seen == Reflected::Nothing ? nothing : wall)++;
      if (ColourDistance(frame.picture.At(x, line), expected) != 0 && ++wrong <= 5) {
        ADD_FAILURE() << "pixel " << x << ", " << line << ": "
                      << testing::PrintToString(frame.picture.At(x, line)) << " for "
                      << testing::PrintToString(expected);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // Both parts of the ball were seen, and beside it the wall shows as it is.
  EXPECT_GT(nothing, 3000);
  EXPECT_GT(wall, 100);
  EXPECT_EQ(ColourDistance(frame.picture.FromCentre(45, 0), kBoxColour), 0);
}

TEST_F(WrittenReflections, AFileStoresWithEachObjectTheSummaryOfItsMaterials) {
  // What each kind of layer adds to its object's summary: a colour map bit 0, a sphere map bit 3,
  // a rendered panorama bit 2, a mirror bit 6, and a picture projected from the view bit 9 with
  // its colour map. A frame works the summary out again; the file must agree with it, for the
  // readers that take it as it is stored.
  struct Layered {
    const char* name;
    sw::Material layer;
    uint16_t summary;
  };
  sw::Scene scene;
  const sw::PictureNumber picture = scene.AddPlaceholderPicture();
  const Layered objects[] = {
      {"Plain", {.picture = picture}, 0x001},
      {"Sphere", {.picture = picture, .reflection = sw::Reflection::SphereMap}, 0x008},
      {"Panorama", {.picture = picture, .reflection = sw::Reflection::Environment}, 0x004},
      {"Mirror", {.picture = picture, .reflection = sw::Reflection::Mirror}, 0x040},
      {"Projected", {.picture = picture, .projected = true}, 0x201},
  };
  for (const Layered& object : objects) scene.AddMesh(object.name, sw::Quad()).Layer(object.layer);
  ASSERT_TRUE(OpenScene(scene));
  for (const Layered& object : objects) {
    const ObjectId id = FindObjectByName(object.name);
    const std::optional<ObjectRecord> stored = ReadSceneObject(id);
    ASSERT_TRUE(stored) << object.name;
    EXPECT_EQ(stored->materialFeatures.Bits(), object.summary) << object.name;
    UpdateObjectMaterialSummary(id);
    EXPECT_EQ(ReadSceneObject(id)->materialFeatures.Bits(), object.summary) << object.name;
  }
}

}  // namespace
}  // namespace loomcast
