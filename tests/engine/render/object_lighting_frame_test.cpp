// How an object's own lighting values reach its pixels, in scenes written as files: the highlight
// exponent that its highlight size gives, the angle table of metallic shading, the room that a
// see-through surface leaves for its highlight, and the normals of a smooth surface's silhouette.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tests/support/render/software_frame.h"

namespace loomcast {
namespace {

namespace sw = scene_writer;

using ObjectLightingFrame = WrittenSceneTest;

TEST_F(ObjectLightingFrame, MetallicAmbientLightTakesTheAngleTableAtTheFacesOwnAngle) {
  // A metallic quad under white ambient light alone, drawn flat: it is lit once, at its first
  // corner, which lies on the eye's axis, so that the eye sees it along the axis. The ambient term
  // is the table's entry for the paint's intensity i at the angle index a = trunc(cos t x 128)
  // of the face's turn t from the axis: i + (entry x exponent >> 6), the entry trunc((255 - 4
  // (i / 4)) x 0.8205128 x (1 - a / 127)^2) and the exponent trunc(size + 1.5). Facing the eye
  // the index is at its last row, whose entries are 0.
  struct Case {
    double turn;
    uint8_t paint;
    float size;
    uint8_t expected;
  };
  const Case cases[] = {
      // cos 50 degrees: a = 82, entry trunc(255 x 0.8205128 x (45 / 127)^2) = 26; exponent 61.
      {50, 0, 60, 26 * 61 >> 6},
      // The grey's column: trunc(127 x 0.8205128 x (45 / 127)^2) = 13.
      {50, 128, 60, 128 + (13 * 61 >> 6)},
      // Exponent 5, the least that takes the table; below it the table adds nothing.
      {50, 0, 4, 26 * 5 >> 6},
      {50, 0, 3, 0},
      // Facing the eye: a = 128, past the last row, whose entries are 0.
      {0, 128, 60, 128},
  };
  for (const Case& c : cases) {
    sw::Scene scene;
    scene.settings.ambient = {255, 255, 255};
    // The first corner, (-50, -40), turned about y and then moved onto the eye's axis.
    const double radians = c.turn * std::numbers::pi / 180;
    scene.AddMesh("Plate", sw::Quad(100, 80))
        .Paint({c.paint, c.paint, c.paint})
        .Shade(sw::Shading::Metallic)
        .Highlight(1, c.size)
        .TurnY(c.turn)
        .At({static_cast<float>(50 * std::cos(radians)), 40,
             static_cast<float>(-50 * std::sin(radians))});
    const Pixel p = Render(scene, RenderType::Shaded).FromCentre(10, 10);
    EXPECT_EQ(p.red, c.expected) << c.turn << " degrees, paint " << int{c.paint} << ", size "
                                 << c.size;
    EXPECT_EQ(p.blue, c.expected);
  }
}

TEST_F(ObjectLightingFrame, ASmallHighlightSizeKeepsAnExponentUnderTheExponentialLaw) {
  // A highlight size below 0.27 gives the exponent 0, unless the scene's falloff is the
  // exponential law, which needs one: trunc(size + 1.5). Under the exponential law sizes 0.2 and
  // 0.3 both give exponent 1 and the same highlight; under the angle table 0 and 1, which differ.
  const auto render = [&](uint8_t mode, float size) {
    sw::Scene scene;
    scene.settings.ambient = {30, 30, 30};
    scene.settings.specularMode = mode;
    scene.AddMesh("Ball", sw::Sphere(50, 32, 16)).Paint({60, 90, 200}).Highlight(1, size);
    scene.AddBulb("Key", {-200, 200, 400});
    return Render(scene, RenderType::FullQuality).pixels;
  };
  EXPECT_EQ(render(1, 0.2f), render(1, 0.3f));
  EXPECT_NE(render(2, 0.2f), render(2, 0.3f));
}

TEST_F(ObjectLightingFrame, ASeeThroughSurfaceLeavesItsHighlightTheRoomItsColourDoesNotTake) {
  // A white quad, half see-through, lit per corner over black by a white distant light from the
  // eye's side, so that its diffuse colour D is white. Its highlight h (size 0 counts as 1: h is
  // the cosine r between reflection and view, over 0.96 at every corner of the quad) fills the
  // room above what the surface shows, D (1 - 128/255): (1 - 0.498) x h, over 0.48. Seen through
  // over black the quad shows 255 x 0.498 = 127 of its colour, and the highlight adds over 122.
  // Were the highlight's room left by the whole of D, there would be none.
  sw::Scene scene;
  scene.settings.ambient = {0, 0, 0};
  scene.AddMesh("Pane", sw::Quad(100, 80))
      .Paint({255, 255, 255})
      .Transparency(128)
      .Shade(sw::Shading::PerVertex)
      .Highlight(1, 0);
  scene.AddDistantLight("Sun", {0, 0, 1000});
  const Pixel p = Render(scene, RenderType::FullQuality).FromCentre(0, 0);
  EXPECT_GE(p.red, 127 + 122);
  EXPECT_GE(p.blue, 127 + 122);
}

TEST_F(ObjectLightingFrame, AFacetedFaceIsLitOnceAndShowsOneColourInBothRenderTypes) {
  // A white quad under a bulb close in front of it and off to one side: lit per corner at full
  // quality its corners take different light and the quad shades across, while a faceted face is
  // lit once, for the whole face, and shows one colour all over.
  for (const auto& [type, shading] : {std::pair{RenderType::Shaded, sw::Shading::Faceted},
                                      {RenderType::FullQuality, sw::Shading::Faceted},
                                      {RenderType::FullQuality, sw::Shading::PerVertex}}) {
    {
      sw::Scene scene;
      scene.settings.ambient = {0, 0, 0};
      scene.AddMesh("Quad", sw::Quad(100, 80)).Paint({255, 255, 255}).Shade(shading);
      scene.AddBulb("Key", {40, 10, 30});
      const Frame frame = Render(scene, type);
      const Pixel middle = frame.FromCentre(0, 0);
      SCOPED_TRACE(testing::Message() << "render type " << static_cast<int>(type)
                                      << (shading == sw::Shading::Faceted ? ", faceted" : ""));
      EXPECT_GT(middle.red, 0);
      EXPECT_LT(middle.red, 255);
      bool uniform = true;
      for (const auto& [right, up] : {std::pair{-40, 30}, {40, -30}, {-40, -30}, {40, 30}}) {
        uniform = uniform && frame.FromCentre(right, up) == middle;
      }
      EXPECT_EQ(uniform, shading == sw::Shading::Faceted);
    }
  }
}

TEST_F(ObjectLightingFrame, AtFullQualityACornersHighlightFallsOffAsTheCosineToTenTimesItsSize) {
  // A black quad lit per corner over black by a white distant light from the eye's side, which
  // reflects straight back along the axis. At full quality a corner's highlight is r^(10 s) for
  // the highlight size s, a size of 0 counting as 0.1: r, the cosine between the reflection and
  // the corner's view, is D / sqrt(200^2 + 150^2 + D^2) = 0.67188 at every corner of the 400 x 300
  // quad, D the eye's distance, so the quad shows r^(10 s) x 255 all over.
  struct Case {
    float size;
    int expected;
  };
  const Case cases[] = {
      {1, 5},      // 0.67188^10 x 255 = 4.78
      {0, 171},    // 0.67188 x 255 = 171.3
      {0.5f, 35},  // 0.67188^5 x 255 = 34.9
  };
  for (const Case& c : cases) {
    sw::Scene scene;
    scene.settings.ambient = {0, 0, 0};
    scene.AddMesh("Plate", sw::Quad(400, 300))
        .Paint({0, 0, 0})
        .Shade(sw::Shading::PerVertex)
        .Highlight(1, c.size);
    scene.AddDistantLight("Sun", {0, 0, 1000});
    const Frame frame = Render(scene, RenderType::FullQuality);
    for (const auto& [right, up] : {std::pair{0, 0}, {-90, 60}, {80, -50}}) {
      const Pixel p = frame.FromCentre(right, up);
      EXPECT_NEAR(p.red, c.expected, 1) << "size " << c.size << " at " << right << ", " << up;
      EXPECT_EQ(p.red, p.blue);
    }
  }
}

TEST_F(ObjectLightingFrame, ALightBehindASmoothBallDoesNotReachTheFacesThatTheEyeSees) {
  // Near the silhouette a face still faces the eye while the smooth normals at its outer corners
  // point away from it. Those normals are bent toward the face's own until they are square to the
  // eye, so a light straight behind the ball, which no face the eye sees can catch, lights
  // nothing but a level of fixed-point rounding: without the bend the outer corners catch it and
  // the rim shines. A hard terminator keeps the soft edge from lighting what lies square to the
  // light, and the ball's back faces, which the light does reach, are culled.
  sw::Scene scene;
  scene.settings.ambient = {0, 0, 0};
  scene.settings.softEdgeSpread = 0;
  sw::Node& ball = scene.AddMesh("Ball", sw::Sphere(50, 12, 6)).Paint({255, 255, 255});
  ball.cullsBackFaces = true;
  scene.AddDistantLight("Back", {0, 0, -1000});
  const Frame frame = Render(scene, RenderType::FullQuality);
  const auto brightest = std::ranges::max(frame.pixels, {}, [](Pixel p) { return p.red; });
  EXPECT_LE(brightest.red, 2);
}

}  // namespace
}  // namespace loomcast
