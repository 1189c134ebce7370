// The box's shadow on the shadow-catching wall against POV-Ray's render of the same scene: where
// POV-Ray's wall is lit without the box and dark with it, ours shows the shadow, and nowhere else,
// but for pixels on the outline.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/stop_flag.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/settings/render_settings.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/render/shadow_scene.h"
#include "tests/support/render/software_frame.h"

namespace loomcast {
namespace {

// Renders one scene under each light of the suite, once with the engine's software renderer and
// twice with the external povray program, then compares wall pixels. A PovLight drives both sides:
// it is written out as POV-Ray scene text and also passed to AddLight, so the two describe the
// same light. The two POV-Ray runs, without and with the box, tell shadow apart from wall that the
// light never reaches. A failed run comes back as an empty vector, which the test must reject
// before it indexes any pixel.
struct PovLight {
  const char* name;
  LightKind kind;
  Vec3 position;
  Vec3 target;
};

// Written as both radius and falloff, so POV-Ray's cone has a hard edge without a soft rim; our
// light takes the same angle in radians.
constexpr double kConeDegrees = 40;

/// A point of our world in POV-Ray's, whose z axis points away from the camera.
std::string PovPoint(Vec3 p) {
  // Negating z alone turns {60, 40, 220} into <60,40,-220>.
  std::ostringstream text;
  text << '<' << p.x << ',' << p.y << ',' << -p.z << '>';
  return text.str();
}

/// The luminance of POV-Ray's frame, top row first, with or without the box.
std::vector<int> RenderWithPovRay(const PovLight& light, bool withBox) {
  const double eye = kDefaultTargetDistance;
  std::ostringstream scene;
  // Without ambient light, whatever the lamp doesn't reach is black. The view angle makes the
  // plane z = 0 exactly kTargetSize.width units wide, one unit to a pixel.
  scene << "global_settings { assumed_gamma 1.0 ambient_light 0 }\n"
        << "background { rgb 0 }\n"
        << "camera { perspective location <0,0," << -eye << "> look_at <0,0,0> right x*"
        << kTargetSize.width << '/' << kTargetSize.height << " up y angle "
        << 2 * ToDegrees(std::atan(kTargetSize.width / 2.0 / eye)) << " }\n"
        << "#declare Matte = finish { ambient 0 diffuse 1 };\n"
        << "plane { z, " << -kWallZ << " pigment { rgb 1 } finish { Matte } }\n";
  if (withBox) {
    // The z ends are swapped because PovPoint negates them: a span of 10 to 30 becomes -30 to -10,
    // and the first corner must stay the lower one.
    const Box3& b = kShadowBox;
    scene << "box { " << PovPoint({b.minimum.x, b.minimum.y, b.maximum.z}) << ", "
          << PovPoint({b.maximum.x, b.maximum.y, b.minimum.z})
          << " pigment { rgb 1 } finish { Matte } }\n";
  }
  // A Bulb matches neither branch below and stays a plain point light, its target unused.
  scene << "light_source { " << PovPoint(light.position) << " color rgb 1";
  if (light.kind == LightKind::Spot) {
    scene << " spotlight point_at " << PovPoint(light.target) << " radius " << kConeDegrees
          << " falloff " << kConeDegrees;
  } else if (light.kind == LightKind::Distant) {
    scene << " parallel point_at " << PovPoint(light.target);
  }
  scene << " }\n";

  TempFolder folder;
  folder.Write("scene.pov", scene.str());
  // The cd lets the scene, frame and log go by relative names. -A turns antialiasing off, so
  // shadow edges aren't blended into in-between greys.
  const std::string command =
      "cd '" + folder.NativePathOf("") + "' && povray +Iscene.pov +Oframe.ppm +FP +W" +
      std::to_string(kTargetSize.width) + " +H" + std::to_string(kTargetSize.height) +
      " -A -D -V -GA </dev/null >log 2>&1";
  if (std::system(command.c_str()) != 0) {
    const std::vector<uint8_t> log = folder.Read("log");
    ADD_FAILURE() << "POV-Ray failed: " << std::string(log.begin(), log.end());
    return {};
  }
  // A binary PPM: "P6", width, height, 255, then R, G, B rows from the top.
  const std::vector<uint8_t> ppm = folder.Read("frame.ppm");
  const size_t pixels = static_cast<size_t>(kTargetSize.width) * kTargetSize.height;
  if (ppm.size() < 3 * pixels) return {};
  // Counting back from the end finds the pixels whatever the header's length.
  const size_t start = ppm.size() - 3 * pixels;
  std::vector<int> luminance(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = &ppm[start + 3 * i];
    // The weights add up to 256, so white stays 255 after the shift.
    luminance[i] = (77 * p[0] + 151 * p[1] + 28 * p[2]) >> 8;
  }
  return luminance;
}

class PovRayShadows : public DeviceTest, public testing::WithParamInterface<PovLight> {
 protected:
  // Runs even when an ASSERT leaves the test early, so a raised stop flag can't reach the next
  // test.
  ~PovRayShadows() override { EngineStopFlag::Clear(); }
};

TEST_P(PovRayShadows, TheShadowOnTheWallIsPovRaysShadow) {
  const PovLight& light = GetParam();
  RenderSettings().shadows.everyObjectReceives = true;
  const ObjectId wall = MakeMatte(AddQuad(400, 300));
  GetSceneObject(wall).matrix.Translate(0, 0, kWallZ);
  GetModel(GetSceneObject(wall).Model()).flags.Set(ModelFlag::ShadowCatcher);
  (void)MakeMatte(AddBox(kShadowBox));
  (void)AddLight({.localPosition = light.position,
                  .localTarget = light.target,
                  .coneAngle = static_cast<float>(ToRadians(kConeDegrees)),
                  .flags = LightFlag::CastsShadow,
                  .kind = light.kind});
  const SoftwareFrame ours = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);
  ASSERT_EQ(ours.report.result, RenderResult::Done);
  const std::vector<int> open = RenderWithPovRay(light, false);
  const std::vector<int> boxed = RenderWithPovRay(light, true);
  ASSERT_FALSE(open.empty() || boxed.empty());

  const int width = kTargetSize.width, height = kTargetSize.height;
  const auto index = [&](int column, int row) { return static_cast<size_t>(row * width + column); };
  // POV-Ray's shadow: the wall lit without the box and dark with it.
  const auto theirs = [&](int column, int row) {
    // Brightness 120 falling to 0 is shadow; 120 falling to 20 is not.
    return open[index(column, row)] > 40 && boxed[index(column, row)] < 8;
  };
  const auto mine = [&](int column, int row) {
    return ColourDistance(ours.picture.At(column, row), Pixel::FromRgb(0, 0, 0)) <= 8;
  };
  int shadowed = 0, disagreeing = 0;
  // The two-pixel margin keeps the 5 x 5 search below inside the vectors, as index checks no
  // bounds.
  for (int row = 2; row < height - 2; ++row) {
    for (int column = 2; column < width - 2; ++column) {
      // Skips pixels at the box's own image and those unlit even without it, such as wall outside
      // the spot's cone.
      if (InsideBoxImage(column, row, 3) || open[index(column, row)] <= 40) continue;
      const bool shadow = mine(column, row);
      shadowed += shadow;
      if (shadow == theirs(column, row)) continue;
      // On the outline POV-Ray has our class within two pixels.
      bool near = false;
      for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) near = near || theirs(column + dx, row + dy) == shadow;
      }
      if (!near) {
        ++disagreeing;
        ADD_FAILURE_AT(__FILE__, __LINE__) << "at " << column << ", " << row;
      }
      // The sixth disagreement ends the test, which has failed by then, to keep the output short.
      if (disagreeing > 5) return;
    }
  }
  // Without this, two frames that both lack a shadow would agree and pass.
  EXPECT_GT(shadowed, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Lights, PovRayShadows,
    testing::Values(PovLight{"Spot", LightKind::Spot, {60, 40, 220}, {0, 0, kWallZ}},
                    PovLight{"Distant", LightKind::Distant, {150, 120, 200}, {}},
                    PovLight{"Point", LightKind::Bulb, {-50, 30, 160}, {}}),
    [](const testing::TestParamInfo<PovLight>& param) { return param.param.name; });

}  // namespace
}  // namespace loomcast
