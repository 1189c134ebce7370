// The environment lookup against geometry: the reflection of the view about the normal, seen from
// the object's centre, as angles around and up.

#include <gmock/gmock.h>

#include <cmath>

#include "engine/shading/environment_lookup.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

class EnvironmentLookupTest : public SceneTest {
 protected:
  EnvironmentLookupTest() {
    frame.view.perspective = false;
    frame.view.viewport = {0, 0, 99, 99};
    frame.view.windowXMin = frame.view.windowYMin = -50;
    frame.view.windowXMax = frame.view.windowYMax = 50;
    frame.depth = {.nearDepth = 10, .farDepth = 110, .depthScale = 200};
    SetupEnvironmentFrame(frame, {});
  }

  /// The lookup at the middle of the view, with the object's centre at the point itself.
  EnvironmentAngles At(Vec3 normalDirection, Vec3 face) {
    const Vec3 n = Normalized(normalDirection);
    Vector16 normal = ToVector16(n.x, n.y, n.z);
    const PixelRecord pixel{50, 50, 0x8000};
    const Vec3 point{0, 0, 10 + (0x8000 - 0x3FFF) * 100.0f / 32768};
    return EnvMapLookup(frame, pixel, point, normal, 0, face)
        .value_or(EnvironmentAngles{-1, -1, 0});
  }

  FrameArena arena;
  ScanlineFrame frame{arena};
};

TEST_F(EnvironmentLookupTest, AMirrorTiltedByFortyFiveDegreesSeesStraightUp) {
  const EnvironmentAngles up = At({0, 1, -1}, {0, 1, -1});
  EXPECT_NEAR(up.v, 65536, 300);
  EXPECT_NEAR(up.u, 0, 300);
  // Facing the eye the view comes back: straight toward it, a quarter turn up, half a turn around.
  const EnvironmentAngles back = At({0, 0, -1}, {0, 0, -1});
  EXPECT_NEAR(back.v, 32768, 50);
  EXPECT_NEAR(std::abs(back.u), 32768, 50);
  // Turned to the side.
  const double angle = 0.4;
  const EnvironmentAngles side = At(MakeVec3(std::sin(angle), 0, -std::cos(angle)), {0, 0, -1});
  EXPECT_NEAR(side.v, 32768, 50);
  const double reflected = std::atan2(-std::sin(2 * angle), -std::cos(2 * angle));
  EXPECT_NEAR(side.u, reflected * 65536 / (2 * std::numbers::pi), 200);
}

TEST_F(EnvironmentLookupTest, ANormalPastTheSilhouetteIsBentBack) {
  // A smoothed normal looking away while its face looks at the eye reflects as if on the edge.
  const EnvironmentAngles bent = At({0, 1, 0.3f}, {0, 0.6f, -0.8f});
  const EnvironmentAngles edge = At({0, 1, 0}, {0, 0.6f, -0.8f});
  EXPECT_NEAR(bent.v, edge.v, 200);
}

}  // namespace
}  // namespace loomcast
