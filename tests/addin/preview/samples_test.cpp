// The whole way from a transition file to the screen, for every direction of every sample.
#include "tools/samples/samples.h"

#include <bit>
#include <optional>
#include <set>
#include <string>

#include "tests/support/addin/preview_rig.h"
#include "tests/support/image/picture_files.h"
#include "tools/samples/japanese.h"

namespace loomcast {
namespace {

int CountDifferences(const Frame& a, const Frame& b) {
  int count = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    count += ColourDistance(a.pixels[i], b.pixels[i]) > 30;
  return count;
}

/// The first row or column that crosses more than one run of pixels unlike the background, or
/// nothing when each crosses at most one: so it is for the picture of a convex solid.
std::optional<std::string> FindBreak(const Frame& frame, Pixel background) {
  const auto drawn = [&](int x, int y) { return ColourDistance(frame.At(x, y), background) > 40; };
  const auto runs = [&](int length, auto drawnAt) {
    int count = 0;
    for (int i = 0; i < length; ++i) count += drawnAt(i) && (i == 0 || !drawnAt(i - 1));
    return count;
  };
  for (int y = 0; y < frame.size.height; ++y) {
    if (runs(frame.size.width, [&](int x) { return drawn(x, y); }) > 1)
      return "row " + std::to_string(y);
  }
  for (int x = 0; x < frame.size.width; ++x) {
    if (runs(frame.size.height, [&](int y) { return drawn(x, y); }) > 1)
      return "column " + std::to_string(x);
  }
  return std::nullopt;
}

/// Which way the magenta pixels lie from the centre, with y pointing up.
Vec2 WhereMagentaIs(const Frame& frame) {
  Vec2 sum;
  for (int up = -frame.size.height / 2; up < frame.size.height / 2; ++up) {
    for (int right = -frame.size.width / 2; right < frame.size.width / 2; ++right) {
      const Pixel pixel = frame.FromCentre(right, up);
      if (pixel.green > 3 || pixel.red < 50 || pixel.blue < 50) continue;
      sum += Vec2{static_cast<float>(right), static_cast<float>(up)};
    }
  }
  return sum;
}

class SamplesTest : public testing::TestWithParam<const char*> {
 protected:
  SamplesTest() { EXPECT_TRUE(samples::WriteSamples(rig_.player.PathOf())); }

  /// A fresh play in that many steps.
  std::vector<Frame> Play(std::string_view fileName, int direction, int steps) {
    rig_.Reopen(slides_);
    rig_.Choose(fileName, direction);
    rig_.clock.step = 1999 / steps;
    return rig_.Play();
  }

  PreviewRig rig_{GetParam()};
  PreviewSlides slides_ = MakeTestSlides();
};

INSTANTIATE_TEST_SUITE_P(Renderers, SamplesTest, testing::ValuesIn(kRenderers),
                         [](const auto& renderer) { return renderer.param; });

TEST_P(SamplesTest, EachDirectionTakesItsOwnWayFromOneSlideToTheOther) {
  const std::vector<std::string> volumes = rig_.transitions.ListVolumes();
  ASSERT_THAT(volumes, testing::UnorderedElementsAre("\x83\x78\x81\x5B\x83\x56\x83\x62\x83\x4E",
                                                     samples::ToCodePage932("ショーケース")));
  for (const std::string& volume : volumes) {
    for (const TransitionStyleInfo& style : rig_.transitions.ListStyles(volume)) {
      std::vector<Frame> earlier;
      for (int direction = 0; direction < std::popcount(style.header.directions.Bits());
           ++direction) {
        const std::string name = TransitionTag{style.fileName, direction}.Format();
        const std::vector<Frame> frames = Play(style.fileName, direction, 3);
        ASSERT_EQ(frames.size(), 4u) << name;
        EXPECT_THAT(frames.front(), ShowsSlide(kFirstSlide)) << name;
        EXPECT_THAT(frames.back(), ShowsSlide(kSecondSlide)) << name;

        EXPECT_GT(CountDifferences(frames[1], frames.front()), 1000) << name;
        // Two ways that mirror each other, as the carousel's do, differ only where their
        // pictures are not symmetrical.
        for (const Frame& other : earlier)
          EXPECT_GT(CountDifferences(frames[1], other), 500) << name;
        earlier.push_back(frames[1]);
      }
    }
  }
}

TEST_P(SamplesTest, TheNewSlideComesFromTheSideThatThePadShows) {
  constexpr Vec2 kLeft{-1, 0}, kTop{0, 1}, kRight{1, 0}, kBottom{0, -1};
  const Vec2 topLeft = kTop + kLeft, topRight = kTop + kRight;
  const std::pair<const char*, std::vector<Vec2>> cases[] = {
      {"Push.vtd", {kLeft, topLeft, kTop, topRight, kRight, -topLeft, kBottom, -topRight}},
      {"PageTurn.vtd", {kLeft, topLeft, topRight, kRight, -topLeft, -topRight}},
      {"Cube.vtd", {kLeft, kTop, kRight, kBottom}},
      {"Blinds.vtd", {kLeft, kTop, kRight, kBottom}},
      {"Tiles.vtd", {topLeft, topRight, -topLeft, -topRight}},
  };
  slides_.secondFile =
      rig_.player.Write("Plain.tga", MakeFlatTga({8, 8}, Pixel::FromRgb(255, 0, 255)));
  for (const auto& [fileName, sides] : cases) {
    for (int direction = 0; direction < std::ssize(sides); ++direction) {
      const Vec2 place = WhereMagentaIs(Play(fileName, direction, 2).at(1));
      const Vec2 side = sides[direction];
      EXPECT_GT(Dot(place, side), 0.9f * Length(place) * Length(side))
          << fileName << ' ' << direction;
    }
  }
}

// Direction 3 turns the page from the right.
TEST_P(SamplesTest, ThePageCurls) {
  const Frame frame = Play("PageTurn.vtd", 3, 5).at(2);
  EXPECT_THAT(frame.FromCentre(-95, -10), IsColour(kFirstSlide[2]));
  EXPECT_THAT(frame.FromCentre(95, 10), IsColour(kSecondSlide[1]));

  // Between them lies the page's blank back, whose curve catches the light by degrees.
  std::set<int> greys;
  for (int right = -100; right < 100; ++right) {
    const Pixel pixel = frame.FromCentre(right, 10);
    if (std::abs(pixel.red - pixel.green) + std::abs(pixel.red - pixel.blue) < 12) {
      greys.insert(pixel.green);
    }
  }
  ASSERT_GE(greys.size(), 8u);
  EXPECT_GT(*greys.rbegin(), 180);
  EXPECT_LT(*greys.begin(), 150);
}

TEST_P(SamplesTest, TheCarouselShowsItsPicturesBeforeItsBackground) {
  const std::vector<Frame> frames = Play("Carousel.vtd", 0, 2);
  EXPECT_THAT(frames.at(1).At(3, 3), IsColour(ParseBackgroundColour(rig_.tags.background).value()));
  // The evening sky.
  const Pixel sky = frames.at(1).FromCentre(0, 5);
  EXPECT_TRUE(sky.red > 200 && sky.red > sky.blue + 30) << testing::PrintToString(sky);
}

// The frames stand edge to edge around the ring, so the carousel is a convex solid: no gap between
// two frames, and no crack in one, lets the background through.
TEST_P(SamplesTest, TheCarouselsFramesCloseIntoOneSolid) {
  constexpr Pixel kBackground = Pixel::FromRgb(255, 0, 255);
  for (int direction = 0; direction < 2; ++direction) {
    rig_.Reopen(slides_);
    rig_.Choose("Carousel.vtd", direction);
    rig_.tags.background = "255,0,255";
    rig_.clock.step = 1999 / 12;
    const std::vector<Frame> frames = rig_.Play();
    ASSERT_EQ(frames.size(), 13u);
    for (int step = 0; step < std::ssize(frames); ++step) {
      EXPECT_EQ(FindBreak(frames[step], kBackground), std::nullopt)
          << "direction " << direction << ", step " << step;
    }
  }
}

}  // namespace
}  // namespace loomcast
