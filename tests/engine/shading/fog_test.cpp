// The fog ramp against the linear law between its start and end distances.

#include <gmock/gmock.h>

#include <array>

#include "engine/shading/fog.h"
#include "engine/shading/frame_state.h"

namespace loomcast {
namespace {

constexpr BackgroundColour kGrey{0x8000, 0x8000, 0x8000, 0};
/// An orthographic frame whose depths run from 100 to 500.
constexpr FogDepthRange kRange{
    .nearDepth = 100, .farDepth = 500, .perspective = false, .zFactor = 1};

uint32_t FogDepthOf(double depth) {
  return static_cast<uint32_t>((depth - kRange.nearDepth) / (kRange.farDepth - kRange.nearDepth) *
                               65536);
}

TEST(Fog, TheRampIsLinearBetweenStartAndEnd) {
  const FogSettings fog{.enabled = true, .start = 200, .end = 400, .density = 0.8};
  const FogRamp ramp = MakeFogRamp(fog, kGrey, kRange);
  for (double depth : {150.0, 200.0, 250.0, 300.0, 399.0, 450.0}) {
    const double t = std::clamp((depth - 200) / 200, 0.0, 1.0);
    EXPECT_NEAR(ramp.FactorAt(FogDepthOf(depth)) / 65536.0, 0.8 * t, 0.002) << depth;
  }
  // A white pixel half way takes 40 percent grey.
  std::array<uint32_t, 1> pixel = {0x00FFFFFF};
  FogPixels(ramp, pixel, FogDepthOf(300));
  EXPECT_NEAR(LinePixelRed(pixel[0]), 255 * 0.6 + 128 * 0.4, 1);
}

TEST(Fog, EdgesOfTheRange) {
  // Starting beyond the far depth: nothing is fogged.
  EXPECT_TRUE(MakeFogRamp({.start = 600, .end = 900, .density = 1}, kGrey, kRange).IsOff());
  // Ending before the near depth: everything gets exactly the density.
  const FogRamp full = MakeFogRamp({.start = 0, .end = 50, .density = 0.9}, kGrey, kRange);
  EXPECT_EQ(full.FactorAt(0), full.FactorAt(60000));
  EXPECT_EQ(full.FactorAt(0), Truncate<uint32_t>(0.9 * 65536));
  // An end at the start is a step, not a division by zero.
  const FogRamp step = MakeFogRamp({.start = 300, .end = 300, .density = 0.5}, kGrey, kRange);
  EXPECT_EQ(step.FactorAt(FogDepthOf(299)), 0u);
  EXPECT_EQ(step.FactorAt(FogDepthOf(301)), 32768u);
  // Darkening: white past the end with density 0.9 becomes 25 in every byte.
  std::array<uint32_t, 1> white = {0xFFFFFFFF};
  FogPixels(full, white, 1000, FogBlend::Darken);
  EXPECT_EQ(white[0], 0x19191919u);
}

TEST(Fog, PerspectiveFramesAndAnEndAtZero) {
  const FogDepthRange range{
      .nearDepth = -600.0 / 50, .farDepth = -600.0 / 1000, .perspective = true, .zFactor = 600};
  const FogRamp zero = MakeFogRamp({.start = 0, .end = 0, .density = 0.7}, kGrey, range);
  EXPECT_EQ(zero.FactorAt(0), Truncate<uint32_t>(0.7 * 65536));
  const FogRamp ramp = MakeFogRamp({.start = 100, .end = 500, .density = 1}, kGrey, range);
  EXPECT_FALSE(ramp.IsOff());
  EXPECT_LT(ramp.FactorAt(1000), ramp.FactorAt(60000));
}

}  // namespace
}  // namespace loomcast
