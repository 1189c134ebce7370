/*
 * Tests the state behind a dialog for slide transitions: how the tags of the selected slides fill
 * its lists and fields, how choices change those tags, and what is stored on confirming. The
 * fixture writes four small transition files into a temporary folder, and Open builds a
 * TransitionChoices on them that works on the fixture's tags. A test that starts from given tags
 * must therefore set them before it calls Open. TimingFields and OptionChoices are also tested
 * alone, without any files.
 */
#include "addin/dialog/transition_choices.h"

#include <gmock/gmock.h>

#include <limits>
#include <utility>

#include "addin/dialog/option_choices.h"
#include "tests/support/platform/temp_folder.h"
#include "tools/transition_writer/transition_writer.h"

namespace loomcast {
namespace {

using testing::ElementsAre;

// A selection past the end of the list fails the test, since at throws.
std::string SelectedIn(const ListView& list) {
  return list.selected ? list.entries.at(*list.selected) : "(nothing)";
}

class TransitionChoicesTest : public testing::Test {
 protected:
  TransitionChoicesTest() {
    const DirectionMask sideways{DirectionFlag::Left, DirectionFlag::Right};
    // The header gives style, volume, default sound and directions. The sound "wi" is only the
    // start of a name, and selects "Wind".
    Install("a.vtd", {.header = {"Wipe", "Two", "wi", sideways},
                      .background = BackgroundRecord{"9,9,9", false},
                      .imageSlots = {std::nullopt, ImageSlotRecord{"", "fixed.bmp"}}});
    Install("b.vtd", {.header = {"Fade", "Two", "Unknown", sideways},
                      .imageSlots = {ImageSlotRecord{"Logo", "logo.bmp"}}});
    Install("c.vtd", {.header = {"Spin", "One", "", sideways}});
    // A volume spelled in another case makes no entry of its own: the list still holds just "One"
    // and "Two".
    Install("d.vtd", {.header = {"Stray", "TWO", "", sideways}});
  }

  void Install(std::string_view name, const transition_writer::Transition& transition) {
    folder.Write(name, Encode(transition));
  }

  TransitionChoices Open() { return Open(TransitionFolder(folder.PathOf())); }
  TransitionChoices Open(TransitionFolder transitions) {
    // The ending is recognised in either case and left out of the list, and notes.txt is dropped.
    // Sorting goes by the bare names: "Wind" comes before "Wind 2", although "Wind 2.wav" sorts
    // before "Wind.wav".
    const std::string sounds[] = {"Bell.WAV", "notes.txt", "Wind 2.wav", "Wind.wav"};
    return {tags,
            std::move(transitions),
            sounds,
            Speed::Fast,
            {"none", "random", "silence", "other", "matching",
             [](const std::string& a, const std::string& b) { return a < b; }}};
  }

  TempFolder folder;
  // The choices write to these tags as the user chooses, so the tags must outlive what Open
  // returns.
  TagState tags;
};

TEST_F(TransitionChoicesTest, AStyleBringsItsDefaultsAndTheNextTakesThemAway) {
  TransitionChoices choices = Open();
  EXPECT_THAT(choices.Volumes().entries, ElementsAre("One", "Two"));
  EXPECT_THAT(choices.Sounds().View().entries,
              ElementsAre("silence", "Bell", "Wind", "Wind 2", "other"));
  choices.ChooseVolume(1);
  EXPECT_THAT(choices.Styles().entries, ElementsAre("none", "random", "Fade", "Wipe"));

  choices.ChooseStyle(3);
  // Past the lists: nothing changes.
  choices.ChooseStyle(4);
  choices.ChooseVolume(2);
  EXPECT_EQ(SelectedIn(choices.Volumes()), "Two");
  EXPECT_EQ(SelectedIn(choices.Styles()), "Wipe");
  EXPECT_TRUE(choices.ChooseDirection(Direction::Right));
  EXPECT_FALSE(choices.ChooseDirection(Direction::Top));
  // Right is the second of the two directions offered, hence the 1 after the file name. The sound
  // tag is still empty, because choosing a style selects its sound without writing it yet.
  EXPECT_EQ(tags, (TagState{"a.vtd 1", "Fast ", "9,9,9", {"", "fixed.bmp"}, "", "Two"}));
  EXPECT_EQ(choices.Sounds().SelectedSound(), "Wind");
  // This style's background is marked as not offered and its image slot has no caption, so nothing
  // is left for the user to set. The slot captioned "Logo" changes that below.
  EXPECT_FALSE(choices.OffersOptions());

  // A default sound that is not installed leaves the choice alone.
  choices.ChooseStyle(2);
  // Fade has one image and no background, so the colour and the second image that Wipe brought
  // must both be gone.
  EXPECT_EQ(tags, (TagState{"b.vtd 0", "Fast ", "", {"logo.bmp"}, "", "Two"}));
  EXPECT_EQ(choices.Sounds().SelectedSound(), "Wind");
  EXPECT_TRUE(choices.OffersOptions());

  choices.ChooseVolume(0);
  EXPECT_FALSE(choices.OffersSpeed());
  choices.Confirm({}, SlideScope::Selection);
  // Another volume leaves no style chosen. Only the speed and the volume are stored, and the
  // "Wind" selected before is dropped too.
  EXPECT_EQ(tags, (TagState{.options = "Fast ", .selectedVolume = "One"}));
}

TEST_F(TransitionChoicesTest, NoCaptionBecomesASound) {
  TransitionChoices choices = Open();
  // Entry 1 is "random". It is chosen three times, once after "none" and once twice in a row, yet
  // "matching" may be listed only once.
  for (const size_t style : {1, 0, 1, 1}) choices.ChooseStyle(style);
  EXPECT_THAT(choices.Sounds().View().entries, testing::Contains("matching").Times(1));
  choices.Confirm({}, SlideScope::Selection);
  EXPECT_TRUE(choices.IsRandom());
  EXPECT_EQ(tags.sound, "");

  choices.ChooseStyle(2);
  EXPECT_THAT(choices.Sounds().View().entries, testing::Not(testing::Contains("matching")));
  // Entry 4 is "other", a caption and not a sound, so the selection ends at "silence".
  choices.Sounds().Select(4);
  EXPECT_EQ(SelectedIn(choices.Sounds().View()), "silence");
}

TEST_F(TransitionChoicesTest, TheTimingWrittenIsWhatTheUserChangedOrEverySlideIsShown) {
  using enum CheckState;
  // In a timing, -2 says that the selected slides differ in that part, -1 is yes and 0 is no.
  constexpr int32_t kDiffer = -2, kTrue = -1;
  const struct {
    SlideTiming slides;
    bool changesClick, changesTime;
    SlideScope scope;
    bool writesClick, writesTime;
    SlideTiming written;  ///< Of the parts written; the others stay as the slides gave them.
  } cases[] = {
      // Untouched, the selected slides keep their own, even where they differ.
      {{kDiffer, kDiffer, -2}, false, false, SlideScope::Selection, false, false, {-2, -2, -2}},
      {{kTrue, 0, 0}, false, false, SlideScope::Selection, false, false, {kTrue, 0, 0}},
      // Unticking "on click" alone leaves each slide's automatic advance as it was.
      {{kTrue, kDiffer, -2}, true, false, SlideScope::Selection, true, false, {0, kDiffer, -2}},
      {{kDiffer, kTrue, -2}, false, true, SlideScope::Selection, false, true, {kDiffer, kTrue, 3}},
      // Every slide takes what was shown, save what the selected slides differ in.
      {{kTrue, kTrue, 5}, false, false, SlideScope::EverySlide, true, true, {kTrue, kTrue, 5}},
      {{kDiffer, 0, 0}, false, false, SlideScope::EverySlide, false, true, {kDiffer, 0, 0}},
      {{0, kTrue, -2}, false, false, SlideScope::EverySlide, true, false, {0, kTrue, -2}},
      {{kDiffer, kTrue, -2}, true, false, SlideScope::EverySlide, true, false, {0, kTrue, -2}},
  };
  for (const auto& c : cases) {
    // Only the timing is set anew for each case. The two write flags carry over from the case
    // before, so Confirm must clear them as well as raise them.
    tags.timing = c.slides;
    TransitionChoices choices = Open();
    TimingFields fields = TimingFields::From(c.slides);
    fields.changedOnClick = c.changesClick;
    if (c.changesClick) fields.onClick = Unchecked;
    fields.changedOnTime = c.changesTime;
    // The whole struct is rebuilt with a typed time of 3 seconds, and that resets the flag for the
    // click. A case can therefore change the click or the time, but not both.
    if (c.changesTime) fields = {fields.onClick, Checked, "3", false, true};
    // For every slide, a part is written only if it is known as a whole. In the last case the
    // unticked click is stored as 0, while the time of -2 holds the automatic advance back.
    choices.Confirm(fields, c.scope);
    const std::string shown = testing::PrintToString(c.slides.advanceOnClick) + " " +
                              testing::PrintToString(c.slides.advanceOnTime);
    EXPECT_EQ(tags.writesAdvanceOnClick, c.writesClick) << shown;
    EXPECT_EQ(tags.writesAdvanceOnTime, c.writesTime) << shown;
    EXPECT_EQ(tags.timing, c.written) << shown;
  }
}

TEST_F(TransitionChoicesTest, StartsFromTheSlidesTags) {
  // Each row gives the tags found, what the lists show and what is stored. "A.VTD 1" takes on the
  // file's own spelling, and "be" is completed to "Bell". Direction 5 is past the two offered, so
  // it falls back to 0, as a missing one does. "oth" must not match the caption "other", so no
  // sound is selected and none stored.
  const struct {
    const char *transition, *sound;
    const char *shownStyle, *shownSound;
    const char *storedTransition, *storedSound, *storedBackground;
  } cases[] = {
      {"A.VTD 1", "be", "Wipe", "Bell", "a.vtd 1", "Bell", "own.bmp"},
      {"a.vtd 5", "C:\\x\\Own.wav", "Wipe", "Own.wav", "a.vtd 0", "C:\\x\\Own.wav", "own.bmp"},
      {"a.vtd", "oth", "Wipe", "(nothing)", "a.vtd 0", "", "own.bmp"},
      // Its volume is listed as "Two", whose styles it is not among.
      {"d.vtd 1", "", "(nothing)", "silence", "d.vtd 1", "", "own.bmp"},
      {"gone.vtd 1", "Bell", "none", "Bell", "", "Bell", ""},
  };
  for (const auto& each : cases) {
    // The background is there to show that an installed transition keeps the slide's own picture,
    // while one that is gone takes it along.
    tags = {.transition = each.transition, .background = "own.bmp", .sound = each.sound};
    TransitionChoices choices = Open();
    EXPECT_EQ(SelectedIn(choices.Styles()), each.shownStyle);
    EXPECT_EQ(SelectedIn(choices.Sounds().View()), each.shownSound);
    choices.Confirm({}, SlideScope::Selection);
    EXPECT_EQ(tags.transition.View(), each.storedTransition);
    EXPECT_EQ(tags.sound.View(), each.storedSound);
    EXPECT_EQ(tags.background.View(), each.storedBackground);
  }
}

TEST_F(TransitionChoicesTest, WithNoTransitionInstalledNoneIsStored) {
  tags.transition = "a.vtd 1";
  // There is no folder at all here, which differs from a folder without transitions.
  TransitionChoices choices = Open(TransitionFolder(std::nullopt));
  EXPECT_FALSE(choices.HasTransitions());
  EXPECT_THAT(choices.Styles().entries, testing::IsEmpty());
  // Opening alone clears the tag; Confirm is not called.
  EXPECT_EQ(tags.transition.View(), "");
}

TEST(TimingFields, ShowWholeSecondsAndStoreOnlyWhatMakesSense) {
  // Sends a timing through the fields and back, as opening the dialog and confirming it untouched
  // would.
  const auto reconfirmed = [](SlideTiming timing) { return TimingFields::From(timing).ToTiming(); };
  EXPECT_EQ(reconfirmed({-1, -1, 7.9f}), (SlideTiming{-1, -1, 7}));
  // A time is not kept when the automatic advance is off, and neither is the mark for slides that
  // differ.
  EXPECT_EQ(reconfirmed({0, 0, 7}), (SlideTiming{}));
  EXPECT_EQ(reconfirmed({-2, -2, -2}), (SlideTiming{}));
  // A time that is not a number has no whole seconds to show, and comes back as 0.
  EXPECT_EQ(reconfirmed({0, -1, std::numeric_limits<float>::quiet_NaN()}), (SlideTiming{0, -1, 0}));

  // Slides that differ show neither state, and no time.
  using enum CheckState;
  // In the last row the slides' times differ, but none of them advances by itself, so ShowsOneTime
  // is still true. In the second row they do advance, and it is false.
  const struct {
    SlideTiming slides;
    CheckState onClick, onTime;
    const char* seconds;
    bool showsOneTime;
  } shown[] = {
      {{-2, -2, -2}, Mixed, Mixed, "", false},
      {{0, -1, -2}, Unchecked, Checked, "", false},
      {{-1, -1, 7.9f}, Checked, Checked, "7", true},
      {{-1, 0, -2}, Checked, Unchecked, "", true},
  };
  for (const auto& s : shown) {
    const TimingFields fields = TimingFields::From(s.slides);
    EXPECT_EQ(fields.onClick, s.onClick) << s.slides.advanceOnClick;
    EXPECT_EQ(fields.onTime, s.onTime) << s.slides.advanceOnTime;
    EXPECT_EQ(fields.seconds, s.seconds) << s.slides.advanceTime;
    EXPECT_EQ(fields.ShowsOneTime(), s.showsOneTime) << s.slides.advanceOnTime;
  }

  const auto typed = [](std::string text) {
    return TimingFields{Checked, Checked, text}.ToTiming().advanceTime;
  };
  EXPECT_EQ(typed("2.5"), 2.5f);
  // Text that is no number counts as 0. Sixty nines are far beyond the range of a float, about
  // 3.4e38, and give the largest float instead of infinity.
  EXPECT_EQ(typed("soon"), 0);
  EXPECT_EQ(typed(std::string(60, '9')), std::numeric_limits<float>::max());
}

TEST(OptionChoices, RewriteTheBackgroundOnlyWhenItIsAnOfferedColour) {
  using Kind = OptionChoices::BackgroundKind;
  // An offered colour is rewritten without spaces, and its 511 becomes 255. Switching to a
  // picture, or not offering the colour, leaves the tag as it was. Commas alone make no colour, as
  // the path shows. A picture switched to a colour starts at black, but an empty tag stays empty.
  const struct {
    const char* tag;
    bool offered;
    std::optional<Kind> switchedTo;
    const char* stored;
  } cases[] = {
      {"0, 128, 511", true, std::nullopt, "0,128,255"},
      {"0, 128, 511", true, Kind::Picture, "0, 128, 511"},
      {"0, 128, 511", false, std::nullopt, "0, 128, 511"},
      {"C:\\1,2,3.bmp", true, std::nullopt, "C:\\1,2,3.bmp"},
      {"sky.bmp", true, Kind::Colour, "0,0,0"},
      {"", true, std::nullopt, ""},
  };
  for (const auto& each : cases) {
    TagState tags{.background = each.tag};
    OptionChoices choices(tags, {.background = {"", each.offered}});
    // Without a switch, the kind stays as the constructor derived it from the tag.
    choices.backgroundKind = each.switchedTo.value_or(choices.backgroundKind);
    choices.StoreIn(tags);
    EXPECT_EQ(tags.background.View(), each.stored);
  }
}

}  // namespace
}  // namespace loomcast
