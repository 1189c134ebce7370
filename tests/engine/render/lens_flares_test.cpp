// Lens flares against the geometry of their stars: rays at the angles of the parameters, fading
// over their length, at the place of the highlights with the renderer's lines turned into picture
// rows; the limits scaled by the frame rectangle against the frame's size; and a redraw that draws
// them over the highlights of a lit scene.
#include <gmock/gmock.h>

#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "engine/core/scope_guard.h"
#include "engine/image/bitmap.h"
#include "engine/render/frame_control.h"
#include "engine/render/lens_flares.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/render_passes.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/render/lit_scene.h"
#include "tests/support/render/software_frame.h"

namespace loomcast {
namespace {

constexpr PixelSize kSize{121, 101};

class LensFlares : public DeviceTest {
 protected:
  LensFlares() {
    SetViewportRect(Viewport::OfSize(kSize.width, kSize.height));
    UpdateProjection();
    SetClipWindow(0, 0, kSize.width - 1, kSize.height - 1, kSize.width, kSize.height);
  }
  ~LensFlares() override { RenderSettings().flares = {}; }

  Pixel At(int x, int row) const {
    return AsPixels(picture.GetPixelBuffer())[row * kSize.width + x];
  }

  /// The angles (radians, rows down) at which the circle of `radius` around (x, row) is lit, one
  /// for the middle of each lit arc.
  std::vector<double> LitDirections(int x, int row, double radius) const {
    constexpr int kSteps = 1440;
    std::vector<bool> lit(kSteps);
    for (int i = 0; i < kSteps; ++i) {
      const double a = 2 * std::numbers::pi * i / kSteps;
      const int px = static_cast<int>(std::lround(x + radius * std::cos(a)));
      const int py = static_cast<int>(std::lround(row + radius * std::sin(a)));
      lit[static_cast<size_t>(i)] = At(px, py).red > 40;
    }
    std::vector<double> directions;
    int start = 0;
    while (start < kSteps && lit[static_cast<size_t>(start)]) ++start;  // begin in the dark
    for (int i = 0; i < kSteps; ++i) {
      const int at = (start + i) % kSteps;
      if (!lit[static_cast<size_t>(at)]) continue;
      int length = 0;
      while (length < kSteps && lit[static_cast<size_t>((at + length) % kSteps)]) ++length;
      directions.push_back(2 * std::numbers::pi * (at + (length - 1) / 2.0) / kSteps);
      i += length - 1;
    }
    return directions;
  }

  Bitmap picture{kSize, PixelCode::Argb32};
};

/// The smallest turn from `a` to `b`, in degrees.
double AngleBetween(double a, double b) {
  const double d = std::remainder(a - b, 2 * std::numbers::pi);
  return std::abs(d) * 180 / std::numbers::pi;
}

TEST_F(LensFlares, RaysLieAtTheAnglesOfTheParametersAndFadeOverTheirLength) {
  struct Case {
    int count;
    int angle;  // degrees
  };
  for (const Case c : {Case{2, 0}, Case{3, 90}, Case{8, 0}, Case{5, 33}, Case{12, 180}}) {
    std::ranges::fill(picture.GetPixelBuffer(), uint8_t{0});
    FlarePointList none;
    FlareEffect effect(none);
    effect.AddFilterInput(&picture);
    effect.AddFilterOutput(&picture);
    constexpr int kX = 60, kRow = 50, kLength = 40;
    const double angle = c.angle * std::numbers::pi / 180;
    effect.DrawFlare(kX, kRow, angle, kLength, 2, c.count, Pixel::FromRgb(200, 200, 200));

    const std::vector<double> directions = LitDirections(kX, kRow, 20);
    ASSERT_EQ(directions.size(), static_cast<size_t>(c.count)) << c.count << " rays";
    for (int k = 0; k < c.count; ++k) {
      const double expected = angle + 2 * std::numbers::pi * k / c.count;
      const bool found =
          std::ranges::any_of(directions, [&](double d) { return AngleBetween(d, expected) < 3; });
      EXPECT_TRUE(found) << c.count << " rays, ray " << k;
    }
    // Along the first ray the grey falls from 200 at the centre to nothing at the end, step by
    // step along its longer axis; the middle of each run is a whole pixel.
    const int endX = kX + static_cast<int>(kLength * std::cos(angle) + 0.5);
    const int endRow = kRow + static_cast<int>(kLength * std::sin(angle) + 0.5);
    const bool alongX = std::abs(endX - kX) >= std::abs(endRow - kRow);
    const int steps = std::max(std::abs(endX - kX), std::abs(endRow - kRow));
    for (const int t : {steps / 3, steps / 2, steps - 5}) {
      const double f = static_cast<double>(t) / steps;
      const int x = static_cast<int>(std::lround(kX + f * (endX - kX)));
      const int row = static_cast<int>(std::lround(kRow + f * (endRow - kRow)));
      // The run across the ray covers `width` pixels in all, shared out at its two ends.
      int coverage = 0;
      for (int d = -3; d <= 3; ++d) coverage += alongX ? At(x, row + d).red : At(x + d, row).red;
      EXPECT_NEAR(coverage, 2 * 200 * (steps - t) / steps, 5) << "at step " << t << " of " << steps;
    }
    EXPECT_EQ(At(kX + 45, kRow).red, 0);
  }
}

/// A white dot on the picture's row of `line`, and a point for it.
void BrightSpot(Bitmap& picture, FlareCollector& collector, int surface, int x, int line) {
  const int row = kSize.height - 1 - line;
  const Pixel white = Pixel::FromRgb(255, 255, 255);
  picture.WriteRect({x, row, x + 1, row + 1}, AsRowView(std::span(&white, 1)), PixelCode::Argb32);
  collector.AddFlarePoint(surface, 1, x, line);
}

TEST_F(LensFlares, AFlareStandsOnItsHighlightsPictureRowAndFarPointsMakeTheirOwn) {
  // Long rays: a white point has an energy of 2.
  RenderSettings().flares = {
      .size = 400, .angle = 0, .intensity = 68, .count = 4, .enabled = true, .threshold = 20};
  FlareCollector collector(kSize.height);
  // Two highlights of one surface far apart, one near the first, and a dark one of another.
  BrightSpot(picture, collector, 7, 30, 20);
  BrightSpot(picture, collector, 7, 32, 22);
  BrightSpot(picture, collector, 7, 90, 70);
  collector.AddFlarePoint(9, 1, 60, 50);
  FlareEffect effect(collector.Points());
  effect.ComputeScale();
  effect.AddFilterInput(&picture);
  effect.AddFilterOutput(&picture);
  ASSERT_EQ(effect.Run(), ImageStatus::Done);
  EXPECT_TRUE(collector.Points().IsEmpty());

  // Lines count up from the bottom: the groups' centres lie on rows height - 1 - line.
  const int firstRow = kSize.height - 1 - 21, secondRow = kSize.height - 1 - 70;
  const auto near = [](double a, double b) { return AngleBetween(a, b) < 4; };
  EXPECT_THAT(LitDirections(31, firstRow, 10), testing::Each(testing::Truly([&](double d) {
                return near(d, 0) || near(d, std::numbers::pi / 2) || near(d, std::numbers::pi) ||
                       near(d, 3 * std::numbers::pi / 2);
              })));
  EXPECT_EQ(LitDirections(31, firstRow, 10).size(), 4u);
  EXPECT_EQ(LitDirections(90, secondRow, 10).size(), 4u);
  // Not on the lines' own rows, and nothing for the dark point.
  EXPECT_EQ(At(31 + 10, 21).red, 0);
  EXPECT_EQ(At(60 + 10, kSize.height - 1 - 50).red, 0);
  // Rays of 2 x 4 x 400 / 100 and 2 x 2 x 400 / 100 pixels.
  EXPECT_GT(At(31 + 30, firstRow).red, 0);
  EXPECT_EQ(At(31 + 34, firstRow).red, 0);
  EXPECT_GT(At(90 + 14, secondRow).red, 0);
  EXPECT_EQ(At(90 + 18, secondRow).red, 0);
}

TEST(FlarePointList, KeepsEachKeysPointsAndTheKeysInTheOrderTheyCame) {
  // Thousands of keys, as many surfaces under a few lights give, in runs and scattered, against a
  // plain model: keys in the order they first came; each key's first point, then the later ones,
  // the latest first. Lights keep 15 bits.
  struct Arrival {
    int32_t surface, light, x;
  };
  std::vector<Arrival> arrivals;
  uint32_t state = 12345;
  const auto draw = [&](uint32_t range) {
    state = state * 1664525 + 1013904223;
    return static_cast<int32_t>((state >> 8) % range);
  };
  for (int i = 0; i < 20000; ++i) {
    const int32_t surface = draw(3000) - 100, light = draw(3) + (draw(2) ? 0x8000 : 0);
    for (int run = draw(3); run >= 0; --run) {
      arrivals.push_back({surface, light, static_cast<int32_t>(arrivals.size())});
    }
  }
  FlarePointList list;
  std::vector<std::pair<int32_t, int32_t>> keys;
  std::map<std::pair<int32_t, int32_t>, size_t> keyIndex;
  std::vector<std::vector<int32_t>> points;
  for (const Arrival& a : arrivals) {
    list.Add(a.surface, a.light, a.x, 0);
    const std::pair key{a.surface, a.light & 0x7FFF};
    const auto [found, added] = keyIndex.try_emplace(key, keys.size());
    if (added) {
      keys.push_back(key);
      points.emplace_back();
    }
    points[found->second].push_back(a.x);
  }
  ASSERT_EQ(list.KeyCount(), keys.size());
  for (uint32_t k = 0; k < list.KeyCount(); ++k) {
    const FlarePointList::Key& key = list.KeyAt(k);
    ASSERT_EQ(std::pair(key.surface, key.light), keys[k]) << k;
    std::vector<int32_t> chain;
    for (uint32_t i = key.first; i != FlarePointList::kEnd; i = list.PointAt(i).next) {
      chain.push_back(list.PointAt(i).x);
    }
    std::vector<int32_t> expected{points[k].front()};
    expected.insert(expected.end(), points[k].rbegin(), points[k].rend() - 1);
    ASSERT_EQ(chain, expected) << k;
  }
  list.Reset();
  EXPECT_TRUE(list.IsEmpty());
}

TEST_F(LensFlares, AMirrorsHighlightSwitchesThemOffForTheRestOfItsFrameOnly) {
  RenderSettings().flares.enabled = true;
  FlareCollector frame(kSize.height);
  {
    const ScopedValue mirrorPass(GetRenderPasses().mirrorPass, true);
    frame.AddFlarePoint(7, 1, 30, 20);
  }
  EXPECT_TRUE(frame.Points().IsEmpty());
  EXPECT_FALSE(frame.IsOn());
  // The frame's own highlights after the mirror make none either.
  frame.AddFlarePoint(7, 1, 30, 20);
  EXPECT_TRUE(frame.Points().IsEmpty());
  // The scene still has them on, so the next frame collects again.
  EXPECT_TRUE(RenderSettings().flares.enabled);
  FlareCollector next(kSize.height);
  next.AddFlarePoint(7, 1, 30, 20);
  EXPECT_TRUE(next.IsOn());
  EXPECT_EQ(next.Points().KeyCount(), 1u);
  // A frame that begins with them off collects none.
  RenderSettings().flares.enabled = false;
  FlareCollector off(kSize.height);
  off.AddFlarePoint(7, 1, 30, 20);
  EXPECT_TRUE(off.Points().IsEmpty());
}

TEST_F(LensFlares, LimitsScaleWithTheFrameRectangleAgainstTheFramesSize) {
  RenderSettings().flares = {.size = 50, .intensity = 68, .enabled = true};
  FlarePointList none;
  ViewState& view = GetViewState();
  // At its own size in pixels the frame is at scale 1, whatever its shape.
  view.frameSizeMode = FrameSizeMode::Zoomed;
  view.frameWidth = 4;
  view.frameHeight = 3;
  SetViewZoom(20);
  FlareEffect zoomed(none);
  zoomed.ComputeScale();
  EXPECT_DOUBLE_EQ(zoomed.Scale(), 1.0);
  EXPECT_EQ(zoomed.RayLengthLimit(), 90);
  EXPECT_EQ(zoomed.LuminanceThreshold(), 174);

  // A third of the fitted frame: scale the rectangle's share of it.
  view.frameSizeMode = FrameSizeMode::Fit;
  SetOneThirdZoom(true);
  const PixelRect rect = GetFrameRect();
  const PixelSize size = GetFrameSize();
  const double scale = (static_cast<double>(rect.Height()) / size.height +
                        static_cast<double>(rect.Width()) / size.width) /
                       2;
  FlareEffect third(none);
  third.ComputeScale();
  EXPECT_NEAR(third.Scale(), 1.0 / 3, 0.02);
  EXPECT_DOUBLE_EQ(third.Scale(), scale);
  EXPECT_EQ(third.RayLengthLimit(), static_cast<int>(50 * 180 * scale * 0.01));
  EXPECT_EQ(third.LuminanceThreshold(), static_cast<int>(scale * 174));
  SetOneThirdZoom(false);
}

TEST_F(LensFlares, TheRedrawAsksForThemAndLeavesThemOffAgain) {
  AddLitScene();
  MakeTopLevelMeshesShiny();
  const SoftwareFrame plain = RenderSoftwareFrame(kSize, RenderType::FullQuality);
  ASSERT_EQ(plain.report.result, RenderResult::Done);
  RenderSettings().flares = {.size = 50, .intensity = 30, .count = 6, .enabled = true};
  const SoftwareFrame flared = RenderSoftwareFrame(kSize, RenderType::FullQuality);
  ASSERT_EQ(flared.report.result, RenderResult::Done);
  EXPECT_TRUE(RenderSettings().flares.enabled);

  // A redraw that asks for them has them, and leaves them off.
  RenderSettings().flares.enabled = false;
  Bitmap bitmap(kSize, PixelCode::Argb32);
  ViewRenderTarget target;
  target.AddFilterOutput(&bitmap);
  target.requests.Set(RenderRequest::LensFlares);
  SetRenderType(RenderType::FullQuality);
  ASSERT_EQ(target.Render(), RedrawResult::Done);
  EXPECT_FALSE(RenderSettings().flares.enabled);
  const std::span<const Pixel> asked = AsPixels(bitmap.GetPixelBuffer());
  EXPECT_TRUE(std::ranges::equal(asked, flared.picture.pixels));
  // Rays only brighten the frame.
  int brighter = 0;
  for (size_t i = 0; i < plain.picture.pixels.size(); ++i) {
    const Pixel a = plain.picture.pixels[i], b = flared.picture.pixels[i];
    EXPECT_GE(b.red, a.red);
    EXPECT_GE(b.green, a.green);
    brighter += b.red > a.red ? 1 : 0;
  }
  EXPECT_GT(brighter, 20);
}

}  // namespace
}  // namespace loomcast
