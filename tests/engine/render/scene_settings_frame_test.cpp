// The render settings of a scene file, written with the scene writer and loaded as a user's file
// is: each setting that a frame honours must change the frame as its law says, worked out by hand.
#include <gmock/gmock.h>

#include <array>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/scene/settings/render_settings.h"
#include "tests/support/render/software_frame.h"
#include "tests/support/scene_file/scene_loading.h"

namespace loomcast {
namespace {

namespace sw = scene_writer;

constexpr sw::Colour kBlue{0, 0, 255};

using SceneSettingsFrame = WrittenSceneTest;

/// The pixel's colour, whatever its alpha.
Pixel Rgb(Pixel p) {
  p.alpha = Pixel::FromRgb(0, 0, 0).alpha;
  return p;
}

/// An unlit white quad in the plane z = 0, which the default camera sees at its projection
/// distance, over a blue background.
sw::Scene WhiteQuadOnBlue() {
  sw::Scene scene;
  scene.settings.background = kBlue;
  scene.AddMesh("Quad", sw::Quad(100, 80)).Paint({255, 255, 255}).Unlit();
  return scene;
}

TEST_F(SceneSettingsFrame, FogBlendsTowardTheBackgroundByTheRampOfTheFile) {
  // The quad lies at the projection distance D = 226.786, so its depth in the renderer's -D/z
  // form is -1 on every pixel. The frame widens that depth range by 1 on each side and keeps its
  // far end at -0.0001: n = -2, f = -0.0001, and the quad's depth code 0x8000 is fog depth 32768
  // of 65536. The fog distances go into the same form as s = -D / start (-D / 4 for a start of 4
  // or less) and e = -D / end. The fog factor F blends c to (c (65536 - F) + F fog) >> 16, with
  // the blue background for fog.
  struct Case {
    const char* name;
    bool on;
    float start, end, density;
    Pixel expected;
  };
  constexpr float kD = sw::kEyeDistance;
  const Case cases[] = {
      {"off", false, 0, 1, 0.9f, Pixel::FromRgb(255, 255, 255)},
      // e = -D < n: every pixel takes the density, F = 58982: 255 x 6554 >> 16 = 25.
      {"ending before the quad", true, 0, 1, 0.9f, Pixel::FromRgb(25, 25, 255)},
      // F = 32768: 255 x 32768 >> 16 = 127.
      {"half dense", true, 0, 1, 0.5f, Pixel::FromRgb(127, 127, 255)},
      // s = -1.5 and e = -2/3 lie inside n..f: the ramp runs from fog depth 16385 (F = 0) to
      // 43692 (F = 58982), and 32768 is (32768 - 16385) x 58982 / 27307 = 35386: 255 x 30150 >> 16
      // = 117.
      {"ramp across the quad", true, kD * 2 / 3, kD * 1.5f, 0.9f, Pixel::FromRgb(117, 117, 255)},
      // A start of 4 or less is taken as -D / 4 = -56.7, before n; e = -1/2 ends the ramp at fog
      // depth 49154. It starts in the frame at F = (n - s) / (e - s) x 0.9 = 57408 and reaches
      // 58982 at its end: 32768 x 1574 / 49154 + 57408 = 58457, and 255 x 7079 >> 16 = 27.
      {"ramp from before the frame", true, 0, kD * 2, 0.9f, Pixel::FromRgb(27, 27, 255)},
      {"ramp from a start of 1.5", true, 1.5f, kD * 2, 0.9f, Pixel::FromRgb(27, 27, 255)},
      // s = -1.5 as above, and e = -D / 10^7 lies beyond f: the ramp runs from fog depth 16385
      // to the last depth, where it has gone the share (f - s) / (e - s) of the way to e and takes
      // as much of the density, F = 58979. At 32768: 16383 x 58979 / 49151 = 19658, and
      // 255 x 45878 >> 16 = 178.
      {"ramp ending beyond the frame", true, kD * 2 / 3, 1e7f, 0.9f, Pixel::FromRgb(178, 178, 255)},
      // s beyond f: no fog at all.
      {"starting beyond the frame", true, 1e7f, 2e7f, 0.9f, Pixel::FromRgb(255, 255, 255)},
  };
  for (const RenderType type : {RenderType::Shaded, RenderType::FullQuality}) {
    for (const Case& c : cases) {
      sw::Scene scene = WhiteQuadOnBlue();
      scene.settings.fog = {.enabled = c.on, .start = c.start, .end = c.end, .density = c.density};
      const Frame frame = Render(scene, type);
      EXPECT_EQ(Rgb(frame.FromCentre(0, 0)), c.expected)
          << c.name << ", render type " << static_cast<int>(type);
      // Fog colours surfaces only: the background stays as it is.
      EXPECT_EQ(Rgb(frame.FromCentre(90, 0)), Pixel::FromRgb(0, 0, 255)) << c.name;
    }
  }
}

/// A shiny ball lit per pixel by a bulb above and to the left, over black.
sw::Scene ShinyBall() {
  sw::Scene scene;
  scene.settings.ambient = {30, 30, 30};
  scene.AddMesh("Ball", sw::Sphere(50, 32, 16)).Paint({60, 90, 200}).Highlight(1, 8);
  scene.AddBulb("Key", {-200, 200, 400});
  return scene;
}

TEST_F(SceneSettingsFrame, EachSpecularModeOfTheFileGivesItsOwnHighlight) {
  // A shiny sphere lit per pixel. Modes 0 (the power law), 1 (the exponential law) and 2 (the
  // angle table) make highlights of three shapes; of the file's other values, odd ones are the
  // exponential law and even ones the angle table.
  const auto render = [&](uint8_t mode) {
    sw::Scene scene = ShinyBall();
    scene.settings.specularMode = mode;
    return Render(scene, RenderType::FullQuality).pixels;
  };
  const std::vector<Pixel> power = render(0), exponential = render(1), table = render(2);
  EXPECT_NE(power, exponential);
  EXPECT_NE(power, table);
  EXPECT_NE(exponential, table);
  EXPECT_EQ(render(3), exponential);
  EXPECT_EQ(render(4), table);
}

TEST_F(SceneSettingsFrame,
       AHighlightEndsWhereTheFallOffOfTheFilesSpecularModeLeavesLessThanALevel) {
  // A black quad that fills the frame, lit per pixel by a distant light along the eye's axis,
  // with highlight strength 1 and size 8: exponent n = trunc(8 + 1.5) = 9. The light reflects
  // straight back, so a pixel r pixels from the centre sees its highlight at the cosine
  // e = D / sqrt(r^2 + D^2) of the eye's ray, D the eye's distance, one unit to a pixel. The
  // strength starts at 255 x 255 and a pixel shows the highlight once it keeps 256 of it:
  //   power law (mode 0): e^(8n) = e^72 falls below 256 / 65025 at e = 0.926, r = 92.7;
  //   exponential law (mode 1): e x exp(-n acos e) stays above it to r = 160, past the frame.
  // So 85 pixels out (e^72 = 0.0088, a strength of 574) is lit under both, and 99 pixels out
  // (e^72 = 0.0019, 122) is black under the power law and lit under the exponential one.
  // The light's own highlight size h widens the highlight: e = c + (trunc(9 h) n^2 >> 7) / 8191,
  // the cosine c of the eye's ray. Where e passes 1 the law leaves the whole strength. For h = 20
  // that is c + 113 / 8191, past 1 out to c = 0.98620, r = 38: out to there the plate is as
  // bright as at its centre, where the light's default size 1 (c + 5 / 8191) keeps that to
  // r = 7.9 and 30 pixels out is already darker (e^72 = 0.56).
  const auto render = [&](uint8_t mode, float lightSize = 1) {
    sw::Scene scene;
    scene.settings.ambient = {0, 0, 0};
    scene.settings.specularMode = mode;
    scene.AddMesh("Plate", sw::Quad(400, 300)).Paint({0, 0, 0}).Highlight(1, 8);
    scene.AddDistantLight("Sun", {0, 0, 1000}).light->highlightSize = lightSize;
    return Render(scene, RenderType::FullQuality);
  };
  const Frame power = render(0);
  const Frame exponential = render(1);
  for (const int r : {0, 60, 85}) {
    EXPECT_GT(power.FromCentre(-r, 0).red, 0) << r;
    EXPECT_GT(exponential.FromCentre(-r, 0).red, 0) << r;
  }
  EXPECT_EQ(Rgb(power.FromCentre(-99, 0)), Pixel::FromRgb(0, 0, 0));
  EXPECT_GT(exponential.FromCentre(-99, 0).red, 0);
  const Frame widened = render(0, 20);
  for (const int r : {10, 20, 30, 35}) {
    EXPECT_EQ(widened.FromCentre(-r, 0), widened.FromCentre(0, 0)) << r;
  }
  EXPECT_LT(widened.FromCentre(-45, 0).red, widened.FromCentre(0, 0).red);
  EXPECT_LT(power.FromCentre(-30, 0).red, power.FromCentre(0, 0).red);
}

/// A setting of the file, and what it must do to a frame that shows `scene`.
struct SettingCase {
  const char* name;
  std::function<sw::Scene()> scene;
  std::function<void(sw::Settings&)> change;
  /// Given the frame without the change and the frame with it.
  std::function<void(const Frame& before, const Frame& after)> check;
};

/// A white sphere under a distant light from the right, lit per pixel, over black.
sw::Scene SphereLitFromTheRight() {
  sw::Scene scene;
  scene.settings.ambient = {0, 0, 0};
  scene.AddMesh("Ball", sw::Sphere(50, 48, 24)).Paint({255, 255, 255});
  scene.AddDistantLight("Sun", {1000, 0, 0});
  return scene;
}

/// A white quad lit per pixel by a bulb just in front of its centre.
sw::Scene QuadUnderANearBulb() {
  sw::Scene scene;
  scene.settings.ambient = {0, 0, 0};
  scene.AddMesh("Quad", sw::Quad(100, 80)).Paint({255, 255, 255});
  scene.AddBulb("Key", {0, 0, 40});
  return scene;
}

/// An unlit red quad a tenth of a unit in front of a green one.
sw::Scene TwoQuadsCloseInDepth() {
  sw::Scene scene;
  scene.AddMesh("Front", sw::Quad(100, 80)).Paint({255, 0, 0}).Unlit();
  scene.AddMesh("Back", sw::Quad(100, 80)).Paint({0, 255, 0}).Unlit().At({0, 0, -0.1f});
  return scene;
}

/// An unlit white quad turned by 10 degrees in its plane.
sw::Scene SlantedQuad() {
  sw::Scene scene;
  scene.AddMesh("Quad", sw::Quad(100, 80)).Paint({255, 255, 255}).Unlit().TurnZ(10);
  return scene;
}

TEST_F(SceneSettingsFrame, EachSettingOfTheFileChangesTheFrameAsItsLawSays) {
  const SettingCase cases[] = {
      {"background colour", WhiteQuadOnBlue,
       [](sw::Settings& s) {
         s.background = {10, 200, 30};
       },
       [](const Frame& before, const Frame& after) {
         EXPECT_EQ(Rgb(before.FromCentre(90, 60)), Pixel::FromRgb(0, 0, 255));
         EXPECT_EQ(Rgb(after.FromCentre(90, 60)), Pixel::FromRgb(10, 200, 30));
       }},
      // Black behind the scene, whatever colour the file gives: the slanted quad's edges blend
      // its white with black, and no pixel shows any of the blue.
      {"black background",
       [] {
         sw::Scene scene = SlantedQuad();
         scene.settings.background = kBlue;
         return scene;
       },
       [](sw::Settings& s) { s.blackBackground = true; },
       [](const Frame& before, const Frame& after) {
         EXPECT_EQ(Rgb(before.FromCentre(90, 60)), Pixel::FromRgb(0, 0, 255));
         int grey = 0;
         for (const Pixel p : after.pixels) {
           ASSERT_EQ(+p.blue, +p.red) << testing::PrintToString(p);
           grey += p.red != 0 && p.red != 255;
         }
         EXPECT_GT(grey, 50);
         EXPECT_EQ(Rgb(after.FromCentre(0, 0)), Pixel::FromRgb(255, 255, 255));
       }},
      {"background hidden", WhiteQuadOnBlue, [](sw::Settings& s) { s.showBackground = false; },
       [](const Frame&, const Frame& after) {
         EXPECT_EQ(Rgb(after.FromCentre(90, 60)), Pixel::FromRgb(0, 0, 0));
         EXPECT_EQ(Rgb(after.FromCentre(0, 0)), Pixel::FromRgb(255, 255, 255));
       }},
      // Light fades over this many degrees on each side of the terminator: 5 degrees past it, a
      // surface that a hard terminator leaves black still takes some light.
      {"soft-edge spread", SphereLitFromTheRight, [](sw::Settings& s) { s.softEdgeSpread = 0; },
       [](const Frame& before, const Frame& after) {
         const Pixel pastTerminator = Rgb(after.FromCentre(-5, 0));
         EXPECT_EQ(pastTerminator, Pixel::FromRgb(0, 0, 0));
         EXPECT_GT(before.FromCentre(-5, 0).red, 0);
       }},
      // Without point lights per pixel, one direction, toward the object's centre, lights the
      // whole quad alike.
      {"point lights per pixel", QuadUnderANearBulb,
       [](sw::Settings& s) { s.perPixelPointLights = false; },
       [](const Frame& before, const Frame& after) {
         EXPECT_GT(before.FromCentre(0, 0).red, before.FromCentre(-40, 0).red);
         EXPECT_EQ(after.FromCentre(0, 0), after.FromCentre(-40, 0));
       }},
      // A 3 x 3 kernel spreads the quad's edge into the background next to it, and leaves the
      // uniform inside as it is.
      {"anti-aliasing filter", WhiteQuadOnBlue, [](sw::Settings& s) { s.antiAliasKernelSize = 3; },
       [](const Frame& before, const Frame& after) {
         EXPECT_EQ(Rgb(before.FromCentre(50, 0)), Pixel::FromRgb(0, 0, 255));
         EXPECT_GT(after.FromCentre(50, 0).red, 0);
         EXPECT_EQ(before.FromCentre(0, 0), after.FromCentre(0, 0));
       }},
      // Lines are built with their alpha turned round, 255 for clear; kept so, the background
      // is written as 255 and the quad as 0, the other way round from the usual.
      {"alpha kept as built", WhiteQuadOnBlue, [](sw::Settings& s) { s.keepAlpha = true; },
       [](const Frame& before, const Frame& after) {
         EXPECT_EQ(before.FromCentre(90, 60).alpha, 0);
         EXPECT_EQ(before.FromCentre(0, 0).alpha, 255);
         EXPECT_EQ(after.FromCentre(90, 60).alpha, 255);
         EXPECT_EQ(after.FromCentre(0, 0).alpha, 0);
       }},
      // Surfaces closer in depth than the tolerance are blended; with none, the nearer one
      // alone shows.
      {"depth tolerance", TwoQuadsCloseInDepth, [](sw::Settings& s) { s.depthTolerance = 0; },
       [](const Frame& before, const Frame& after) {
         EXPECT_EQ(Rgb(after.FromCentre(0, 0)), Pixel::FromRgb(255, 0, 0));
         const Pixel blend = before.FromCentre(0, 0);
         EXPECT_GT(blend.green, 0);
         EXPECT_GE(blend.red + blend.green, 253);
         EXPECT_LE(blend.red + blend.green, 255);
       }},
      // 2 x 2 supersampling changes how the slanted edges cover their pixels, and nothing
      // inside them.
      {"supersampling", SlantedQuad, [](sw::Settings& s) { s.edgeOptions = 2; },
       [](const Frame& before, const Frame& after) {
         EXPECT_NE(before.pixels, after.pixels);
         EXPECT_EQ(before.FromCentre(0, 0), after.FromCentre(0, 0));
         EXPECT_EQ(before.FromCentre(0, 30), after.FromCentre(0, 30));
       }},
      // Flares draw their rays from the highlight out over the background.
      {"flares", ShinyBall,
       [](sw::Settings& s) {
         s.flares.enabled = true;
         s.flares.intensity = 30;
       },
       [](const Frame& before, const Frame& after) {
         const auto litOutsideTheBall = [](const Frame& frame) {
           int lit = 0;
           for (int y = -75; y < 75; ++y) {
             for (int x = -100; x < 100; ++x) {
               if (x * x + y * y > 55 * 55 &&
                   Rgb(frame.FromCentre(x, y)) != Pixel::FromRgb(0, 0, 0))
                 ++lit;
             }
           }
           return lit;
         };
         EXPECT_EQ(litOutsideTheBall(before), 0);
         EXPECT_GT(litOutsideTheBall(after), 100);
       }},
  };
  for (const SettingCase& c : cases) {
    const sw::Scene base = c.scene();
    sw::Scene changed = base;
    c.change(changed.settings);
    const Frame before = Render(base, RenderType::FullQuality);
    const Frame after = Render(changed, RenderType::FullQuality);
    SCOPED_TRACE(c.name);
    c.check(before, after);
  }
}

TEST_F(SceneSettingsFrame, BlackoutMakesItsCandidatesBlackHolesInTheFrame) {
  // An unlit white quad marked as a blackout candidate, in front of a green one, over blue. With
  // the file's blackout on, the candidate is lit as black with full transparency: both paths
  // write it black and clear, the background's alpha, and it still hides what lies behind it.
  // Off, and for a quad that is no candidate, nothing changes.
  for (const RenderType type : {RenderType::Shaded, RenderType::FullQuality}) {
    for (const bool candidate : {true, false}) {
      for (const bool blackout : {false, true}) {
        sw::Scene scene;
        scene.settings.background = kBlue;
        scene.settings.blackout = blackout;
        sw::Mesh quad = sw::Quad(100, 80);
        quad.blackoutCandidate = candidate;
        scene.AddMesh("Behind", sw::Quad(160, 120)).Paint({0, 255, 0}).Unlit().At({0, 0, -20});
        scene.AddMesh("Quad", quad).Paint({255, 255, 255}).Unlit();
        const Frame frame = Render(scene, type);
        const bool hole = blackout && candidate;
        SCOPED_TRACE(testing::Message()
                     << "render type " << static_cast<int>(type) << (candidate ? ", candidate" : "")
                     << (blackout ? ", blackout" : ""));
        const Pixel centre = frame.FromCentre(0, 0);
        EXPECT_EQ(Rgb(centre), hole ? Pixel::FromRgb(0, 0, 0) : Pixel::FromRgb(255, 255, 255));
        EXPECT_EQ(centre.alpha, hole ? frame.FromCentre(95, 70).alpha : 255);
        EXPECT_EQ(Rgb(frame.FromCentre(70, 0)), Pixel::FromRgb(0, 255, 0));
      }
    }
  }
}

TEST_F(SceneSettingsFrame, WithoutTheFilesTexturesAFaceShowsItsOwnColour) {
  // An unlit quad painted dark blue, covered by a picture of one orange colour: its texture layer
  // gives the colour while the file's textures are on, and goes with them. A host that switches
  // the materials off after loading takes the layer away as well.
  for (const RenderType type : {RenderType::Shaded, RenderType::FullQuality}) {
    for (const auto& [textures, materials] :
         {std::pair{true, true}, {false, true}, {true, false}}) {
      SetUpStage();
      ASSERT_TRUE(RegisterPaintedPicture("ORANGE.TGA", {8, 8},
                                         [](int, int) { return Pixel::FromRgb(230, 120, 20); }));
      sw::Scene scene;
      scene.settings.textures = textures;
      const sw::PictureNumber orange = scene.AddPictureFile("ORANGE.TGA");
      scene.AddMesh("Quad", sw::Quad(100, 80)).Paint({10, 20, 90}).Unlit().Texture(orange);
      ASSERT_TRUE(OpenScene(scene));
      RenderSettings().flags.Set(SceneRenderFlag::Materials, materials);
      const SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, type);
      RenderSettings().flags.Set(SceneRenderFlag::Materials);
      ASSERT_EQ(frame.redraw, RedrawResult::Done);
      EXPECT_EQ(Rgb(frame.picture.FromCentre(0, 0)),
                textures && materials ? Pixel::FromRgb(230, 120, 20) : Pixel::FromRgb(10, 20, 90))
          << "render type " << static_cast<int>(type) << (textures ? ", textures" : "")
          << (materials ? ", materials" : "");
    }
  }
}

TEST_F(SceneSettingsFrame, ForOneFieldFlaresDrawOnTheRowsOfThatFieldAlone) {
  // A flare raises each pixel under its rays by itself, so a frame for one field of interlaced
  // video is, row by row, the frame with flares on the rows of that field, odd or even counted
  // from the picture's top row 0, and the frame without flares on the others.
  const auto render = [&](bool flares, uint8_t fields) {
    sw::Scene scene = ShinyBall();
    scene.settings.flares.enabled = flares;
    scene.settings.flares.intensity = 30;
    scene.settings.fields = fields;
    return Render(scene, RenderType::FullQuality);
  };
  const Frame plain = render(false, 0);
  const Frame flared = render(true, 0);
  const Frame fields[] = {render(true, 1), render(true, 2)};
  int flaredRows[2] = {};
  for (int row = 0; row < plain.size.height; ++row) {
    bool flaredRow = false;
    for (int x = 0; x < plain.size.width; ++x) {
      flaredRow = flaredRow || flared.At(x, row) != plain.At(x, row);
      const bool odd = row % 2 == 1;
      ASSERT_EQ(fields[0].At(x, row), odd ? flared.At(x, row) : plain.At(x, row))
          << x << ", " << row;
      ASSERT_EQ(fields[1].At(x, row), odd ? plain.At(x, row) : flared.At(x, row))
          << x << ", " << row;
    }
    flaredRows[row % 2] += flaredRow;
  }
  // The rays cross rows of both fields.
  EXPECT_GT(flaredRows[0], 10);
  EXPECT_GT(flaredRows[1], 10);
}

TEST_F(SceneSettingsFrame, TheFilesFilteredTexturesAverageWhatAPixelCovers) {
  // An unlit quad 16 pixels wide shows a picture of 48 columns, black and white by turns: each
  // pixel covers three columns. Point-sampled, a pixel shows the one column under its centre,
  // black or white; filtered over its footprint, it shows a grey between them.
  for (const bool filtered : {false, true}) {
    SetUpStage();
    ASSERT_TRUE(RegisterPaintedPicture("STRIPES.TGA", {48, 8}, [](int column, int) {
      return column % 2 == 0 ? Pixel::FromRgb(0, 0, 0) : Pixel::FromRgb(255, 255, 255);
    }));
    sw::Scene scene;
    scene.settings.filteredTextures = filtered;
    const sw::PictureNumber stripes = scene.AddPictureFile("STRIPES.TGA");
    scene.AddMesh("Quad", sw::Quad(16, 16)).Unlit().Texture(stripes);
    ASSERT_TRUE(OpenScene(scene));
    const SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);
    ASSERT_EQ(frame.redraw, RedrawResult::Done);
    int black = 0, white = 0;
    for (int up = -6; up < 6; ++up) {
      for (int right = -6; right < 6; ++right) {
        const Pixel p = frame.picture.FromCentre(right, up);
        SCOPED_TRACE(testing::Message() << (filtered ? "filtered " : "") << right << ", " << up);
        EXPECT_EQ(p.red, p.blue);
        if (filtered) {
          EXPECT_GT(p.red, 40);
          EXPECT_LT(p.red, 215);
        } else {
          ASSERT_TRUE(p.red == 0 || p.red == 255) << +p.red;
          ++(p.red == 0 ? black : white);
        }
      }
    }
    if (!filtered) {
      EXPECT_GT(black, 30);
      EXPECT_GT(white, 30);
    }
  }
}

/// The smallest rectangle around the pixels in which two frames differ; empty when none do.
PixelRect Differing(const Frame& a, const Frame& b) {
  PixelRect differing{a.size.width, a.size.height, -1, -1};
  for (int y = 0; y < a.size.height; ++y) {
    for (int x = 0; x < a.size.width; ++x) {
      if (a.At(x, y) == b.At(x, y)) continue;
      differing = {std::min(differing.left, x), std::min(differing.top, y),
                   std::max(differing.right, x), std::max(differing.bottom, y)};
    }
  }
  return differing;
}

TEST_F(SceneSettingsFrame, TheFilesFlareCountAndAngleSetItsRays) {
  // Two rays make a flare a line through its highlight: along the rows for an angle of 0, along
  // the columns for 90 degrees. A ray two pixels wide covers three: from one before the pixel
  // its line crosses to one after it. So the pixels a flare raises span three rows and many
  // columns, or the other way round.
  const auto render = [&](bool flares, int angle) {
    sw::Scene scene = ShinyBall();
    scene.settings.flares = {
        .enabled = flares, .size = 100, .angle = angle, .intensity = 30, .count = 2};
    return Render(scene, RenderType::FullQuality);
  };
  const Frame plain = render(false, 0);
  for (const int angle : {0, 90}) {
    const PixelRect raised = Differing(render(true, angle), plain);
    const int across = raised.right - raised.left + 1, down = raised.bottom - raised.top + 1;
    SCOPED_TRACE(testing::Message() << "angle " << angle << ": " << across << " x " << down);
    EXPECT_GT(angle == 0 ? across : down, 20);
    EXPECT_EQ(angle == 0 ? down : across, 3);
  }
}

TEST_F(SceneSettingsFrame, TheFilesFlareSizeSetsTheLengthOfItsRays) {
  // A flare's rays are size x energy / 50 pixels long, the energy being the group's highlight
  // brightness in hundreds, but at least 8 and at most trunc(size x 180 x 0.01) in a frame that
  // fills its picture. The ball's highlight has the energy to reach the limit at every size
  // here. Sizes 0 to 2 are the quality levels of old files: sizes 25, 50 and 75. Two rays at
  // angle 0: the one to the right ends at R and covers the R columns from its centre on; the one
  // to the left ends at trunc(0.5 - R) = 1 - R and covers R - 1. So 2R - 2 columns differ.
  const auto render = [&](bool flares, int size) {
    sw::Scene scene = ShinyBall();
    scene.settings.flares = {.enabled = flares, .size = size, .intensity = 30, .count = 2};
    return Render(scene, RenderType::FullQuality);
  };
  const Frame plain = render(false, 50);
  std::optional<int> centre;
  for (const auto& [size, length] : {std::pair{0, 45}, {5, 9}, {10, 18}, {20, 36}, {40, 72}}) {
    ASSERT_EQ(length, static_cast<int>((size == 0 ? 25 : size) * 180 * 0.01));
    const PixelRect raised = Differing(render(true, size), plain);
    SCOPED_TRACE(testing::Message() << "size " << size);
    EXPECT_EQ(raised.right - raised.left + 1, 2 * length - 2);
    EXPECT_EQ(raised.bottom - raised.top + 1, 3);
    // The flare stays on its highlight.
    if (!centre) centre = raised.right + 1 - length;
    EXPECT_EQ(raised.right + 1 - length, *centre);
  }
}

TEST_F(SceneSettingsFrame, TheFilesFlareIntensityIsTheBrightnessAHighlightNeeds) {
  // A group flares when one of its pixels in the finished picture has a luminance,
  // (30 R + 59 G + 11 B) / 100, of at least intensity x 256 / 100. The brightest pixel of the
  // frame lies on the highlight, so the highest intensity whose threshold it reaches flares and
  // the next does not.
  const auto render = [&](bool flares, int intensity) {
    sw::Scene scene = ShinyBall();
    scene.settings.flares = {.enabled = flares, .intensity = intensity, .count = 2};
    return Render(scene, RenderType::FullQuality);
  };
  const Frame plain = render(false, 68);
  int brightest = 0;
  for (const Pixel p : plain.pixels) {
    brightest = std::max(brightest, (30 * p.red + 59 * p.green + 11 * p.blue) / 100);
  }
  int reached = 0;
  while (reached < 100 && (reached + 1) * 256 / 100 <= brightest) ++reached;
  ASSERT_LT(reached, 100) << "the file cannot ask for more than 100";
  ASSERT_GT(reached, 60);
  EXPECT_NE(render(true, reached).pixels, plain.pixels) << "intensity " << reached;
  EXPECT_EQ(render(true, reached + 1).pixels, plain.pixels) << "intensity " << reached + 1;
}

/// Two shiny balls side by side, one object under one bulb above the eye: two highlights, each
/// the other's mirror image across the frame's middle, whose points share one chain of flare
/// points.
sw::Scene TwoShinyBalls() {
  const sw::Mesh ball = sw::Sphere(30, 24, 12);
  sw::Mesh balls;
  for (const float x : {-45.0f, 45.0f}) {
    const auto first = static_cast<uint16_t>(balls.vertices.size());
    for (const Vec3 v : ball.vertices) balls.vertices.push_back(v + Vec3{x, 0, 0});
    for (sw::Face face : ball.faces) {
      for (sw::Corner& corner : face.corners) corner.vertex += first;
      balls.faces.push_back(face);
    }
  }
  sw::Scene scene;
  scene.settings.ambient = {30, 30, 30};
  scene.AddMesh("Balls", std::move(balls)).Paint({60, 90, 200}).Highlight(1, 8);
  scene.AddBulb("Key", {0, 150, 400});
  return scene;
}

TEST_F(SceneSettingsFrame, TheFilesFlareThresholdIsHowFarAGroupOfHighlightsReaches) {
  // A flare point joins a group unless it lies at least the threshold, in pixels, from the centre
  // of the group's extent in x or in row. With threshold 1 no point joins another, so each
  // flares alone; two vertical rays make its flare cover its own column and those beside it.
  // That frame shows where the points of the two highlights lie. A group starts inside one
  // highlight: every point of the other lies at least `nearest` away from it, so that threshold
  // keeps the two apart; no two points lie `farthest` apart in x, and the highlights share their
  // rows, so one more than that joins the second highlight to the first, and the group's centre
  // moves to the middle of both.
  const auto render = [&](bool flares, int threshold) {
    sw::Scene scene = TwoShinyBalls();
    scene.settings.flares = {.enabled = flares,
                             .size = 5,
                             .angle = 90,
                             .intensity = 30,
                             .count = 2,
                             .threshold = threshold};
    return Render(scene, RenderType::FullQuality);
  };
  const Frame plain = render(false, 20);
  // The columns in which a flared frame differs from the plain one, left and right of the middle.
  const auto raisedColumns = [&](const Frame& flared) {
    std::array<std::vector<int>, 2> sides;
    for (int x = 0; x < flared.size.width; ++x) {
      for (int y = 0; y < flared.size.height; ++y) {
        if (flared.At(x, y) == plain.At(x, y)) continue;
        sides[2 * x >= flared.size.width ? 1 : 0].push_back(x);
        break;
      }
    }
    return sides;
  };
  const auto alone = raisedColumns(render(true, 1));
  ASSERT_FALSE(alone[0].empty());
  ASSERT_FALSE(alone[1].empty());
  const int nearest = (alone[1].front() + 1) - (alone[0].back() - 1);
  const int farthest = (alone[1].back() - 1) - (alone[0].front() + 1);
  ASSERT_GT(nearest, 40);

  // Apart, each highlight has its own flare, at the middle of its points.
  const auto apart = raisedColumns(render(true, nearest));
  for (const size_t side : {0u, 1u}) {
    const int middle = (alone[side].front() + alone[side].back()) / 2;
    EXPECT_THAT(apart[side], testing::ElementsAre(middle - 1, middle, middle + 1)) << side;
  }
  // Together, one flare at the middle of all the points.
  const auto together = raisedColumns(render(true, farthest + 1));
  const int middle = (alone[0].front() + alone[1].back()) / 2;
  std::vector<int> columns = together[0];
  columns.insert(columns.end(), together[1].begin(), together[1].end());
  EXPECT_THAT(columns, testing::ElementsAre(middle - 1, middle, middle + 1));
}

TEST_F(SceneSettingsFrame, TheFilesAntiAliasKernelWeighsTheNeighboursOfAPixel) {
  // The white quad's left side lies on the boundary between columns 49 and 50 of the frame, over
  // blue. Filtered, the red of column 49 is 255 x (the kernel's weights over the white columns of
  // its window) / the kernel's divisor, truncated: of a 3 x 3 window column 50 only, of a 5 x 5
  // window columns 50 and 51. Blue is 255 all over, and stays so.
  struct Case {
    int kind, size;
    uint8_t red;
  };
  const Case cases[] = {
      {1, 3, 255 * 3 / 9},   // the plain average: 85
      {2, 3, 255 * 4 / 15},  // 1 2 1 / 2 3 2 / 1 2 1: 68
      {3, 3, 255 * 5 / 26},  // 1 3 1 / 3 10 3 / 1 3 1: 49
      {4, 3, 255 * 4 / 22},  // 1 2 1 / 2 10 2 / 1 2 1: 46
      {5, 3, 255 * 8 / 34},  // 2 4 2 / 4 10 4 / 2 4 2: 60
      {1, 5, 255 * 10 / 25},
      {2, 5, 255 * (14 + 9) / 65},  // the last two columns of 1 2 3 2 1 / ... / 1 2 3 2 1
      {3, 5, 255 * (10 + 3) / 46},
      {5, 5, 255 * (13 + 5) / 58},
  };
  for (const Case& c : cases) {
    sw::Scene scene = WhiteQuadOnBlue();
    scene.settings.antiAliasKernelKind = c.kind;
    scene.settings.antiAliasKernelSize = c.size;
    const Frame frame = Render(scene, RenderType::FullQuality);
    for (const int up : {-10, 0, 10}) {
      EXPECT_EQ(Rgb(frame.FromCentre(-51, up)), Pixel::FromRgb(c.red, c.red, 255))
          << "kind " << c.kind << ", size " << c.size << ", " << up;
    }
  }
}

}  // namespace
}  // namespace loomcast
