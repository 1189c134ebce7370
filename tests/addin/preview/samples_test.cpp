// The whole way from a transition file to the screen, for every direction of every sample.
#include "tools/samples/samples.h"

#include <algorithm>
#include <bit>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "engine/core/scope_guard.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "tests/support/addin/preview_rig.h"
#include "tests/support/core/matchers.h"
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

/// A mesh as the scene holds it while a frame is painted.
struct MeshPose {
  Matrix4 rig;        ///< The world matrix of its top ancestor, which carries the whole set.
  Matrix4 withinRig;  ///< From the mesh's space to its top ancestor's.
  Vec3 middle;        ///< The mean of its vertices, in the world.
};

/// Every mesh with vertices, in the order of the object table.
std::vector<MeshPose> ReadMeshPoses() {
  std::vector<MeshPose> poses;
  for (const ObjectId object : ObjectsInUse()) {
    const ObjectRecord& record = GetSceneObject(object);
    if (record.type != ObjectType::Mesh) continue;
    const std::span<const VertexRecord> vertices = ModelVertices(record.Model());
    if (vertices.empty()) continue;
    Vec3 sum;
    for (const Vec3 vertex : vertices) sum += vertex;
    const Matrix4 world = GetWorldMatrix(object);
    const Matrix4 rig = GetWorldMatrix(GetTopAncestor(object));
    poses.push_back({rig, rig.GetInverse() * world,
                     world.TransformPoint(sum / static_cast<float>(vertices.size()))});
  }
  return poses;
}

/// Poses that the same motion gives at one time.
bool IsSamePose(const Matrix4& a, const Matrix4& b) { return AreNear(a, b, 1e-4); }

/// The cards of a wave over a play, learnt from the posed scene: a card is the meshes that move
/// within their rig and end about one middle, and it has landed once all of them stand in the rig
/// as they do at the end.
struct Wave {
  struct Card {
    Vec2 middle;               ///< In the world, at the end.
    std::vector<bool> landed;  ///< Per frame.
  };
  std::vector<Card> cards;
  /// Per frame: from where a point stands at the end to where the rig holds it in that frame.
  std::vector<Matrix4> carried;

  explicit Wave(const std::vector<std::vector<MeshPose>>& frames) {
    const std::vector<MeshPose>& last = frames.back();
    // A sixteenth of a unit tells the cards' middles apart, and hides their rounding.
    std::map<std::pair<long, long>, Card> byMiddle;
    for (size_t mesh = 0; mesh < last.size(); ++mesh) {
      if (IsSamePose(frames.front().at(mesh).withinRig, last[mesh].withinRig)) continue;
      const Vec3 end = last[mesh].middle * 16;
      Card& card = byMiddle[{std::lround(end.x), std::lround(end.y)}];
      card.landed.resize(frames.size(), true);
      for (size_t frame = 0; frame < frames.size(); ++frame) {
        if (!IsSamePose(frames[frame].at(mesh).withinRig, last[mesh].withinRig))
          card.landed[frame] = false;
      }
      if (carried.empty()) {
        for (const std::vector<MeshPose>& frame : frames)
          carried.push_back(frame.at(mesh).rig * last[mesh].rig.GetInverse());
      }
    }
    for (auto& [middle, card] : byMiddle) {
      card.middle = Vec2{static_cast<float>(middle.first), static_cast<float>(middle.second)} / 16;
      cards.push_back(std::move(card));
    }
  }
};

int Brightness(Pixel pixel) { return pixel.red + pixel.green + pixel.blue; }

/// Crack pixels along a seam from one pixel to another, skipping a few pixels at either end: a
/// pixel within a pixel or two of the seam that is much darker than the pixels one or two further
/// on, on both sides.
int CountCracks(const Frame& frame, Vec2 from, Vec2 to) {
  constexpr int kMuchDarker = 90;
  constexpr int kEnds = 3;
  const bool upright = std::abs(to.x - from.x) < std::abs(to.y - from.y);
  const int length = static_cast<int>(std::lround(Length(to - from)));
  int cracks = 0;
  for (int i = kEnds; i <= length - kEnds; ++i) {
    const Vec2 point = from + (to - from) * (static_cast<float>(i) / static_cast<float>(length));
    const int x = static_cast<int>(std::floor(point.x)), y = static_cast<int>(std::floor(point.y));
    const auto across = [&](int offset) {
      return Brightness(upright ? frame.At(x + offset, y) : frame.At(x, y + offset));
    };
    for (int offset = -2; offset <= 1; ++offset) {
      const int before = std::max(across(offset - 1), across(offset - 2));
      const int after = std::max(across(offset + 1), across(offset + 2));
      cracks += across(offset) + kMuchDarker < std::min(before, after);
    }
  }
  return cracks;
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

// A card that has landed lies flush with its neighbours, and reaches a little over those that are
// still turning: no dark crack opens beside it. Cracks between two cards that are both still
// turning are gaps that the cards open as they turn, and do not count.
class TilesTest : public testing::TestWithParam<const char*> {
 protected:
  TilesTest() { EXPECT_TRUE(samples::WriteSamples(rig_.player.PathOf())); }

  struct PosedPlay {
    std::vector<Frame> frames;
    std::vector<std::vector<MeshPose>> poses;  ///< As the scene stood for each frame.
  };

  PosedPlay Play(int direction, int steps) {
    rig_.Reopen();
    rig_.Choose("Tiles.vtd", direction);
    rig_.clock.step = 1999 / steps;
    PosedPlay play;
    {
      const ScopedValue recording(rig_.clock.onRead, [&] {
        play.frames.push_back(rig_.window.Capture());
        play.poses.push_back(ReadMeshPoses());
      });
      rig_.preview->UpdatePreview(PreviewChange::Style);
    }
    // The first frame is painted twice.
    play.frames.erase(play.frames.begin());
    play.poses.erase(play.poses.begin());
    return play;
  }

  // Large enough for the hairlines to show in both devices.
  PreviewRig rig_{GetParam(), {640, 480}};
};

INSTANTIATE_TEST_SUITE_P(Renderers, TilesTest, testing::ValuesIn(kRenderers),
                         [](const auto& renderer) { return renderer.param; });

TEST_P(TilesTest, NoCrackOpensBesideACardThatHasLanded) {
  constexpr int kSteps = 12;
  for (int direction = 0; direction < 4; ++direction) {
    const auto [frames, poses] = Play(direction, kSteps);
    ASSERT_EQ(frames.size(), kSteps + 1u);

    // At the end the cards tile the slide, which fills the frame.
    const Wave wave(poses);
    std::set<float> columns, rows;
    for (const Wave::Card& card : wave.cards) {
      columns.insert(card.middle.x);
      rows.insert(card.middle.y);
    }
    ASSERT_EQ(columns.size(), 8u);
    ASSERT_EQ(rows.size(), 6u);
    ASSERT_EQ(wave.cards.size(), 48u);
    const Vec2 cardSize{*std::next(columns.begin()) - *columns.begin(),
                        *std::next(rows.begin()) - *rows.begin()};
    const Vec2 slide{cardSize.x * 8, cardSize.y * 6};
    const CameraRecord& camera = CameraRecordAt(GetSceneObject(Cameras().currentCamera).Camera());
    const float eyeDistance = camera.targetDistance;

    int stepsAmidTheWave = 0;
    for (int step = 0; step < std::ssize(frames); ++step) {
      const Frame& frame = frames[step];
      const auto landed = std::ranges::count_if(
          wave.cards, [&](const Wave::Card& card) { return card.landed[step]; });
      stepsAmidTheWave += landed > 0 && landed < std::ssize(wave.cards);
      const Vec2 frameSize{static_cast<float>(frame.size.width),
                           static_cast<float>(frame.size.height)};
      // The eye looks down the z axis at the slide's plane, from the target distance.
      const auto toScreen = [&](Vec2 end) {
        const Vec3 now = wave.carried[step].TransformPoint(Vec3{end.x, end.y, 0});
        const float scale = eyeDistance / (eyeDistance - now.z);
        return Vec2{frameSize.x / 2 + now.x / slide.x * frameSize.x * scale,
                    frameSize.y / 2 - now.y / slide.y * frameSize.y * scale};
      };
      for (const Wave::Card& a : wave.cards) {
        for (const Wave::Card& b : wave.cards) {
          if (!a.landed[step] && !b.landed[step]) continue;
          const Vec2 apart = b.middle - a.middle;
          const bool beside = AreNear(apart, {cardSize.x, 0}, 0.01);
          const bool above = AreNear(apart, {0, cardSize.y}, 0.01);
          if (!beside && !above) continue;
          const Vec2 middle = (a.middle + b.middle) / 2;
          const Vec2 along = beside ? Vec2{0, cardSize.y / 2} : Vec2{cardSize.x / 2, 0};
          EXPECT_EQ(CountCracks(frame, toScreen(middle - along), toScreen(middle + along)), 0)
              << "direction " << direction << ", step " << step << ", between cards at "
              << testing::PrintToString(a.middle) << " and " << testing::PrintToString(b.middle);
        }
      }
    }
    // Some cards had landed while others still turned.
    EXPECT_GE(stepsAmidTheWave, 4);
  }
}

}  // namespace
}  // namespace loomcast
