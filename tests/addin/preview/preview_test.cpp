/*
 * Plays small transitions in the preview, for each renderer, and checks the painted frames, the
 * time taken and the scene settings left behind. A test builds a transition with Uncover or
 * Gallery, Use installs and chooses it, and the rig's Play or PlayEnds returns frames for the
 * matchers. State carries over between plays: a successful play swaps the slides, and images or
 * backgrounds that fail to load leave the earlier ones, so the order of calls within a test
 * matters. Reopen starts a new preview but keeps the tags and the chosen transition.
 */
#include "addin/preview/preview.h"

#include <set>

#include "engine/scene/engine_options.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/script/media/media_source_list.h"
#include "tests/support/addin/preview_rig.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/image/picture_files.h"
#include "tools/samples/stage.h"

namespace loomcast {
namespace {

using samples::Stage;
using testing::ElementsAre;
using testing::IsEmpty;
using transition_writer::Transition;

/// The outgoing slide moves off at a steady speed, and uncovers the incoming one.
Transition Uncover() {
  Stage stage;
  stage.AddPicture(stage.Scene(), Stage::kIncoming).At({0, 0, -1});
  // EachSpeedHasSixtyFramesToTheSecond finds this mesh by its name and relies on 360 units of even
  // travel: at frame 20 of 60 it must stand at 120.
  stage.Animate(stage.Scene().AddMesh("Mover", scene_writer::Quad()).Texture(Stage::kOutgoing),
                {{100, "MovX\nDELTA 360\naccelerate 0 0\n"}});
  return {.directions = {stage.Encode()}};
}

/// Three images in a row, with the background around them.
Transition Gallery() {
  Stage stage;
  stage.Scene().settings.background = {0, 90, 0};
  for (const float x : {-50.0f, 0.0f, 50.0f}) {
    // Each image gets a slot of its own, added from left to right, so the first entry of
    // tags.images is the left image.
    stage.Animate(stage.AddPicture(stage.Scene(), stage.AddImageSlot(), scene_writer::Quad(30, 30))
                      .At({x, 0, 0}),
                  {{100}});
  }
  return {.directions = {stage.Encode()}};
}

auto ShowsImages(Pixel left, Pixel middle, Pixel right) {
  const auto images = [](const Frame& frame) {
    return std::array{frame.FromCentre(-50, 0), frame.FromCentre(0, 0), frame.FromCentre(50, 0)};
  };
  return testing::ResultOf(images, ElementsAre(IsColour(left), IsColour(middle), IsColour(right)));
}

class PreviewTest : public testing::TestWithParam<const char*> {
 protected:
  void Use(const Transition& transition) {
    rig_.Install("test.vtd", Encode(transition));
    rig_.Choose("test.vtd");
  }
  std::string FlatPicture(std::string_view name, Pixel colour) {
    return rig_.player.Write(name, MakeFlatTga({20, 12}, colour));
  }
  // The slides are handed over when the preview opens, so a new path needs a Reopen, after which
  // the first slide goes out first again.
  void UsePreviewPicture(const std::string& path) {
    PreviewSlides slides = MakeTestSlides();
    slides.secondFile = path;
    rig_.Reopen(std::move(slides));
  }

  PreviewRig rig_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Renderers, PreviewTest, testing::ValuesIn(kRenderers),
                         [](const auto& renderer) { return renderer.param; });

// The kind of change passed in makes no difference: Direction and Style swap the slides just as an
// empty change does.
TEST_P(PreviewTest, TheSlidesChangePlacesWithEveryPlay) {
  Use(Uncover());
  const auto forwards = ElementsAre(ShowsSlide(kFirstSlide), ShowsSlide(kSecondSlide));
  const auto backwards = ElementsAre(ShowsSlide(kSecondSlide), ShowsSlide(kFirstSlide));
  EXPECT_THAT(rig_.PlayEnds({}), forwards);
  EXPECT_EQ(rig_.preview->Order(), PreviewOrder::SecondGoesOut);
  EXPECT_THAT(rig_.PlayEnds({}), backwards);
  EXPECT_THAT(rig_.PlayEnds(PreviewChange::Direction), forwards);
  EXPECT_THAT(rig_.PlayEnds(PreviewChange::Style), backwards);
}

TEST_P(PreviewTest, EachSpeedHasSixtyFramesToTheSecond) {
  Use(Uncover());
  GetHostRenderDevice()->SetEnabled(false);
  rig_.clock.step = 1;
  // Fast wins where both words are present, and no word at all gives Medium's 120 frames.
  for (const auto& [options, frames] :
       {std::pair{"Fast ", 60}, {"Slow ", 180}, {"Medium ", 120}, {"Slow Fast", 60}, {"", 120}}) {
    rig_.tags.options = options;
    std::set<float> places;
    rig_.clock.onRead = [&] {
      EXPECT_TRUE(rig_.preview->IsPlaying());
      // The set drops repeated places and sorts the rest, so its size counts the distinct
      // positions and its order follows the movement.
      places.insert(GetWorldMatrix(FindObjectByName("Mover"))(0, 3));
    };
    const int64_t start = rig_.clock.now + 1;
    ASSERT_TRUE(rig_.preview->UpdatePreview(PreviewChange::Speed));

    EXPECT_EQ(rig_.clock.now - start, frames * 1000 / 60) << options;
    ASSERT_EQ(std::ssize(places), frames) << options;
    int frame = 0;
    // With 60 frames the places are 0, 6, 12 and so on up to 354; the end of the travel, 360, is
    // not among them.
    for (const float place : places) EXPECT_NEAR(place, 360.0 * frame++ / frames, 0.01);
  }
}

TEST_P(PreviewTest, NoMediaSourceOutlivesThePreview) {
  Use(Uncover());
  ASSERT_TRUE(rig_.preview->LoadForPreview(CullingMode::ClosedSolids));
  ASSERT_NE(MediaSources().NodeAt(0), nullptr);
  rig_.preview.reset();
  EXPECT_EQ(MediaSources().NodeAt(0), nullptr);
}

TEST_P(PreviewTest, WithoutACounterOnlyTheFirstFrameShows) {
  Use(Uncover());
  rig_.clock.frequency = 0;
  EXPECT_THAT(rig_.Play(), ElementsAre(ShowsSlide(kFirstSlide)));
}

TEST_P(PreviewTest, APictureFileStandsInForTheSecondSlideUnlessItIsDamaged) {
  constexpr Quarters kOwnSlide{kWhite, kRed, kYellow, kBlue};
  Use(Uncover());
  std::vector<uint8_t> file = MakeSlideFile(kOwnSlide);
  const std::string path = rig_.player.Write("PREVIEW.BMP", file);
  UsePreviewPicture(path);
  EXPECT_THAT(rig_.PlayEnds(), ElementsAre(ShowsSlide(kFirstSlide), ShowsSlide(kOwnSlide)));
  EXPECT_THAT(rig_.PlayEnds({}), ElementsAre(ShowsSlide(kOwnSlide), ShowsSlide(kFirstSlide)));

  // The same path now holds half a file. The next play notices without a Reopen and returns to the
  // slide's own picture, while the order keeps alternating: this is the third play, so the first
  // slide goes out.
  file.resize(file.size() / 2);
  rig_.player.Write("PREVIEW.BMP", file);
  EXPECT_THAT(rig_.PlayEnds({}), ElementsAre(ShowsSlide(kFirstSlide), ShowsSlide(kSecondSlide)));
  EXPECT_THAT(rig_.PlayEnds(), ElementsAre(ShowsSlide(kSecondSlide), ShowsSlide(kFirstSlide)));
}

TEST_P(PreviewTest, AChangedImageShowsAtOnce) {
  Use(Gallery());
  FlatPicture("Transitions\\Red.tga", kRed);
  FlatPicture("Transitions\\Large.tga", kWhite);
  FlatPicture("Transitions\\SLarge.tga", kGreen);
  rig_.tags.images = {"Red.tga", "Large.tga", FlatPicture("Blue.tga", kBlue)};
  // Bare names are found in Transitions, where SLarge.tga is preferred to Large.tga, hence green
  // and not white. Blue.tga is given by its full path.
  EXPECT_THAT(rig_.Play().at(0), ShowsImages(kRed, kGreen, kBlue));

  // The others move down to fill an empty one.
  rig_.tags.images = {"", FlatPicture("Yellow.tga", kYellow), "Red.tga"};
  // Only two names remain for three places, so the right one keeps the blue of the play before.
  EXPECT_THAT(rig_.Play(PreviewChange::Images).at(0), ShowsImages(kYellow, kRed, kBlue));

  // A picture that does not load keeps its place, and the picture before it.
  rig_.tags.images = {"../Blue.tga", rig_.player.Write("Damaged.tga", "text"), "Large.tga"};
  // Blue.tga does exist one folder above Transitions, but a name that climbs out with .. is not
  // loaded.
  EXPECT_THAT(rig_.Play(PreviewChange::Images).at(0), ShowsImages(kYellow, kRed, kGreen));
}

TEST_P(PreviewTest, AChangedBackgroundShowsAtOnce) {
  Use(Gallery());
  const auto backgroundOf = [&](const std::string& text, PreviewChange change) {
    rig_.tags.background = text;
    return QuartersOf(rig_.Play(change).at(0), 90, 65);
  };
  const auto isAll = [](Pixel colour) { return testing::Each(IsColour(colour)); };
  using enum PreviewChange;

  EXPECT_THAT(backgroundOf("", Style), isAll(Pixel::FromRgb(0, 90, 0)));
  EXPECT_THAT(backgroundOf("0, 128, 255", Background), isAll(Pixel::FromRgb(0, 128, 255)));
  EXPECT_EQ(RenderSettings().background.colour, (BackgroundColour{0, 32768, 65280}));

  // The commas and digits in this name must not make it pass for a colour.
  const std::string picture = rig_.player.Write("Rome, 1,2,3.bmp", MakeSlideFile(kFourColours));
  EXPECT_THAT(backgroundOf(picture, Background), AreQuarters(kFourColours));
  EXPECT_THAT(backgroundOf(picture, Style), AreQuarters(kFourColours));
  EXPECT_THAT(backgroundOf("C:\\missing.bmp", Background), AreQuarters(kFourColours));

  FlatPicture("Transitions\\SSky.tga", kBlue);
  EXPECT_THAT(backgroundOf(FlatPicture("Transitions\\Sky.tga", kWhite), Background), isAll(kBlue));
  EXPECT_THAT(backgroundOf("255,0,0", Background), isAll(kRed));
}

TEST_P(PreviewTest, TheBackgroundDoesNotFollowASlideFromTheSameFile) {
  Use(Gallery());
  rig_.tags.background = FlatPicture("PREVIEW.BMP", kYellow);
  UsePreviewPicture(std::string(rig_.tags.background));
  // The second play swaps the slides, so the shared file is tried both as the incoming slide and
  // as the outgoing one.
  for (int play = 0; play < 2; ++play) EXPECT_THAT(rig_.Play({}).at(0).At(9, 9), IsColour(kYellow));
}

TEST_P(PreviewTest, TheFilesLightingAndTheCallersCullingApply) {
  Transition transition = Uncover();
  // The light terms are for bulb, spot and distant lights, in that order; the empty one leaves
  // spots with neither diffuse nor specular light.
  transition.settings = {2, 0, LightTerm::Diffuse, {}, LightTerm::Specular};
  Use(transition);
  ASSERT_TRUE(rig_.preview->UpdatePreview({}, CullingMode::All));

  const RenderOptions& options = Options().render;
  EXPECT_EQ(options.diffuseRepeat, 2);
  EXPECT_EQ(options.highlightRepeat, 0);
  EXPECT_TRUE(options.bulb.diffuse && !options.bulb.specular);
  EXPECT_TRUE(!options.spot.diffuse && !options.spot.specular);
  EXPECT_TRUE(!options.distant.diffuse && options.distant.specular);
  EXPECT_EQ(GetHostRenderDevice()->GetOptions().culling, CullingMode::All);
}

TEST_P(PreviewTest, WhatDoesNotLoadDoesNotPlayAndTheNextChoiceDoes) {
  Transition damaged = Uncover();
  // Four copies, each then spoilt in its own way: half a scene, an unknown script line, no script,
  // no scene.
  damaged.directions.resize(4, damaged.directions[0]);
  damaged.directions[0].scene.resize(damaged.directions[0].scene.size() / 2);
  damaged.directions[1].script += "Nonsense\n";
  damaged.directions[2].script.clear();
  damaged.directions[3].scene.clear();
  rig_.Install("bad.vtd", Encode(damaged));
  rig_.Install("..\\outside.vtd", Encode(Uncover()));
  // A ninth scene record is no direction of the pad's.
  Transition nine = Uncover();
  nine.directions.resize(kMaxDirections + 1, nine.directions[0]);
  rig_.Install("nine.vtd", Encode(nine));

  // 4294967296 is 2 to the power 32, which would become the valid direction 0 if cut to 32 bits.
  // The file outside.vtd exists, but its name leaves the folder.
  for (const char* tag : {"bad.vtd 0", "bad.vtd 1", "bad.vtd 2", "bad.vtd 3", "test.vtd 1",
                          "test.vtd -1", "nine.vtd 8", "test.vtd 1000", "test.vtd 4294967296",
                          "missing.vtd", "..\\outside.vtd", "..", " ", ""}) {
    Use(Uncover());
    // A good play comes first, which also shows that the previous bad tag did no lasting harm. The
    // first slide may be at either end, as the order depends on earlier plays.
    EXPECT_THAT(rig_.PlayEnds({}), testing::Contains(ShowsSlide(kFirstSlide))) << tag;
    const PreviewOrder order = rig_.preview->Order();

    rig_.tags.transition = tag;
    EXPECT_THAT(rig_.Play(PreviewChange::Style), IsEmpty()) << tag;
    EXPECT_THAT(rig_.Play({}), IsEmpty()) << tag;
    EXPECT_EQ(rig_.preview->Order(), order) << tag;
  }
}

TEST_P(PreviewTest, PlaysAScriptThatTakesNoSlides) {
  Transition transition = Uncover();
  // A script that holds only a comment still loads, unlike the empty one in the test above. The
  // second script fills image 0 from a video file instead of a slide.
  for (const char* script : {"# Nothing.\n", "IMAGE 0\nAviFile \"none.avi\"\nENDIMAGE\n"}) {
    transition.directions[0].script = script;
    Use(transition);
    EXPECT_THAT(rig_.Play().at(0), testing::Not(ShowsSlide(kFirstSlide))) << script;
  }
}

TEST_P(PreviewTest, RecoversFromShortMemoryAtAnyPoint) {
  Use(Uncover());
  // The check accepts the second slide at either end, so it holds whether or not the failed update
  // swapped the slides.
  const int failures = FailEachAllocation(
      [&] { rig_.Reopen(); }, [&] { return rig_.preview->UpdatePreview(PreviewChange::Style); },
      [&](bool) { EXPECT_THAT(rig_.PlayEnds(), testing::Contains(ShowsSlide(kSecondSlide))); });
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace loomcast
