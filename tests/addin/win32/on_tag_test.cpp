// What a user does in the real dialogs of the built DLL, and what reaches the slides.
#include <set>

#include "addin/win32/registry.h"
#include "engine/core/path.h"
#include "platform/file_system.h"
#include "tests/addin/win32/on_tag_fixture.h"
#include "tests/support/device/win32/screen_capture.h"
#include "tests/support/image/picture_files.h"
#include "tools/samples/japanese.h"
#include "tools/samples/samples.h"

namespace loomcast {
namespace {

using host::ChooseFile;
using host::kTrue;
using samples::ToCodePage932;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::StartsWith;

constexpr char kBasics[] = "ベーシック", kShowcase[] = "ショーケース";
// Half-width and full-width kana are different characters, and the entries are compared as exact
// strings.
constexpr char kNoTransition[] = "画面切り替えなし", kRandom[] = "ﾗﾝﾀﾞﾑな画面切り替え";
constexpr char kNoSound[] = "[ｻｳﾝﾄﾞなし]", kOtherSound[] = "別のｻｳﾝﾄﾞ...";
constexpr char kMatchingSound[] = "対応するｻｳﾝﾄﾞ...";

// The volume goes first, because it decides which styles the second list holds.
void ChooseStyle(const OpenDialog& dialog, const char* volume, const char* style) {
  dialog.Choose(IDC_VOLUME, volume);
  dialog.Choose(IDC_STYLE, style);
}

void ChangeNothing(const OpenDialog&) {}

Frame Capture(HWND window) {
  host::Settle();
  return CaptureWindow(reinterpret_cast<WindowHandle>(window));
}

/// The pad on the screen, clockwise from the left: "X" is checked, "o" offered and "." blank.
std::string LookAtPad(const OpenDialog& dialog) {
  std::string look;
  // Relies on the eight ids being consecutive and in clockwise order.
  for (int id = IDC_LEFT; id <= IDC_BOTTOM_LEFT; ++id) {
    const Frame button = Capture(dialog.Control(id));
    const Pixel arrow = button.FromCentre(0, 0);
    // A centre in the same colour as the corner means that no arrow is drawn. Otherwise more red
    // than blue means checked. "X.o.o.o." is thus left checked, top, right and bottom offered, and
    // the four diagonals blank.
    look += arrow == button.At(1, 1) ? '.' : arrow.red > arrow.blue ? 'X' : 'o';
  }
  return look;
}

TEST_P(OnTagTest, ApplyWritesTheSelectedSlides) {
  // One of the two selected slides starts with an effect and a sound of its own. The comparison at
  // the end holds only if the command clears both.
  presentation.slides[1].entryEffect = 257;
  presentation.slides[1].soundType = 2;
  presentation.slides[1].soundName = "Applause";

  Apply([&](const OpenDialog& dialog) {
    EXPECT_EQ(dialog.Title(), "Loomcast Viewdeck");
    EXPECT_THAT(dialog.Entries(IDC_VOLUME), ElementsAre(kShowcase, kBasics));
    EXPECT_EQ(dialog.Text(IDC_STYLE), kNoTransition);
    EXPECT_EQ(LookAtPad(dialog), "........");
    for (const int id : {IDC_FAST, IDC_SOUND, IDC_OPTIONS})
      EXPECT_FALSE(dialog.IsEnabled(id)) << id;

    // Nobody has chosen a speed yet, so the 4 frames show that a style starts at medium.
    EXPECT_EQ(CountFrames([&] { ChooseStyle(dialog, kBasics, "キューブ"); }), 4);
    EXPECT_THAT(dialog.Entries(IDC_STYLE),
                ElementsAre(kNoTransition, kRandom, "キューブ", "ドア", "プッシュ", "フリップ"));
    EXPECT_EQ(LookAtPad(dialog), "X.o.o.o.");
    EXPECT_EQ(CountFrames([&] { dialog.Click(IDC_RIGHT); }), 4);
    // The cube has no diagonal directions. A click on a blank button paints nothing and leaves the
    // right arrow checked.
    EXPECT_EQ(CountFrames([&] { dialog.Click(IDC_TOP_LEFT); }), 0);
    EXPECT_EQ(LookAtPad(dialog), "o.o.X.o.");
    EXPECT_EQ(CountFrames([&] { dialog.Click(IDC_SLOW); }), 6);
    EXPECT_EQ(CountFrames([&] { dialog.Click(IDC_FAST); }), 2);

    dialog.Click(IDC_ON_CLICK);
    // Ticking the box fills in "0" and unticking empties the field. Typing a number then ticks the
    // box again without a click on it.
    dialog.Click(IDC_ON_TIME);
    EXPECT_EQ(dialog.Text(IDC_SECONDS), "0");
    dialog.Click(IDC_ON_TIME);
    EXPECT_EQ(dialog.Text(IDC_SECONDS), "");
    dialog.Type(IDC_SECONDS, "12");
    EXPECT_TRUE(dialog.IsChecked(IDC_ON_TIME));
  });

  // The whole list must match, so one extra or reordered call fails the test. Up to the first
  // AdvanceTime the command reads what the dialog shows, and from the second ActiveWindow on it
  // writes. Each tag is added once although two slides are selected, because the call goes to the
  // range.
  EXPECT_THAT(presentation.calls, ElementsAreArray({"Application.ActiveWindow",
                                                    "DocumentWindow.Selection",
                                                    "Selection.SlideRange",
                                                    "SlideRange.Tags",
                                                    "Tags.Item(Vorta3D Transition)",
                                                    "Tags.Item(Vorta3D Options)",
                                                    "Tags.Item(Vorta3D Background)",
                                                    "Tags.Item(Vorta3D Image0)",
                                                    "Tags.Item(Vorta3D Image1)",
                                                    "Tags.Item(Vorta3D Image2)",
                                                    "Tags.Item(Vorta3D Sound)",
                                                    "SlideRange.SlideShowTransition",
                                                    "SlideShowTransition.AdvanceOnClick",
                                                    "SlideShowTransition.AdvanceOnTime",
                                                    "SlideShowTransition.AdvanceTime",
                                                    "Application.ActiveWindow",
                                                    "DocumentWindow.Selection",
                                                    "Selection.SlideRange",
                                                    "SlideRange.Tags",
                                                    "Tags.Add(Vorta3D Transition, Cube.vtd 2)",
                                                    "Tags.Add(Vorta3D Options, Fast )",
                                                    "Tags.Add(Vorta3D Background, )",
                                                    "Tags.Add(Vorta3D Image0, )",
                                                    "Tags.Add(Vorta3D Image1, )",
                                                    "Tags.Add(Vorta3D Image2, )",
                                                    "Tags.Add(Vorta3D Sound, Whoosh)",
                                                    "SlideRange.SlideShowTransition",
                                                    "SlideShowTransition.EntryEffect = 0",
                                                    "SlideShowTransition.AdvanceOnClick = 0",
                                                    "SlideShowTransition.AdvanceOnTime = -1",
                                                    "SlideShowTransition.AdvanceTime = 12",
                                                    "SlideShowTransition.SoundEffect",
                                                    "SoundEffect.Type",
                                                    "SoundEffect.Type = 0",
                                                    "SoundEffect.Name = "}));
  // The 2 after the file name is the right arrow, the last direction that was accepted. Whoosh
  // came with the cube, as the user chose no sound. The space after "Fast" is part of the stored
  // value.
  const host::Slide untouched,
      written{
          .tags =
              SlideTags{.transition = "Cube.vtd 2", .options = "Fast ", .sound = "Whoosh"}.ByName(),
          .advanceOnClick = 0,
          .advanceOnTime = kTrue,
          .advanceTime = 12};
  EXPECT_THAT(presentation.slides, ElementsAre(untouched, written, untouched, written, untouched));

  // A second command, on a slide without tags, remembers the speed and nothing else.
  EXPECT_EQ(ReadProductValue("LastSpeed", 20), "Fast ");
  presentation.selection = {0};
  Apply([](const OpenDialog& dialog) { EXPECT_TRUE(dialog.IsChecked(IDC_FAST)); });
  // The dialog showed the remembered "Fast", but without a transition the slide gets "Medium ",
  // and that does not replace the remembered speed.
  EXPECT_EQ(presentation.slides[0].tags, SlideTags{.options = "Medium "}.ByName());
  EXPECT_EQ(ReadProductValue("LastSpeed", 20), "Fast ");
}

TEST_P(OnTagTest, ApplyToAllWritesEverySlide) {
  // Only the fifth slide has a sound. Together with the single "SoundEffect.Type = 0" below, this
  // shows that slides without a sound are not written to for it.
  presentation.slides[4].soundType = 2;
  Apply([](const OpenDialog& dialog) { ChooseStyle(dialog, kShowcase, "カルーセル"); },
        IDC_APPLY_TO_ALL);

  // The user picked only the style, so the colour and the three pictures are the transition's own.
  // The sound is left out and therefore empty.
  const SlideTags tags{"Carousel.vtd 0", "Medium ",     "22,52,66",
                       "Morning.bmp",    "Evening.bmp", "Night.bmp"};
  EXPECT_THAT(presentation.slides, testing::Each(host::Slide{.tags = tags.ByName()}));
  // The object model counts from 1, so this is slides[4].
  EXPECT_THAT(presentation.calls, testing::Contains("Slides.Item(5)"));
  EXPECT_THAT(presentation.calls, testing::Contains("SoundEffect.Type = 0").Times(1));
}

TEST_P(OnTagTest, RandomPicksOnceForASelectionAndAnewForEachOfAllSlides) {
  // This leaves the volume two styles.
  for (const char* file : {"Transitions\\Blinds.vtd", "Transitions\\Tiles.vtd"}) {
    ASSERT_TRUE(RemoveFile(player.PathOf(file)));
  }
  const auto chooseRandom = [&](const OpenDialog& dialog) {
    // A random style has nothing definite to show, hence no frames.
    EXPECT_EQ(CountFrames([&] { ChooseStyle(dialog, kShowcase, kRandom); }), 0);
    // Choosing the same entry again must leave the sound list and its selection as the checks
    // below expect them.
    dialog.Choose(IDC_STYLE, kRandom);
    EXPECT_THAT(dialog.Entries(IDC_SOUND),
                ElementsAre(kNoSound, kMatchingSound, "Paper", "Whoosh", kOtherSound));
    EXPECT_EQ(dialog.Text(IDC_SOUND), kMatchingSound);
    // The sound depends on which style gets picked, so the list is fixed on the matching one.
    EXPECT_FALSE(dialog.IsEnabled(IDC_SOUND));
    dialog.Click(IDC_SLOW);
  };
  // Drops the direction: "PageTurn.vtd 0" gives "PageTurn.vtd".
  const auto fileOf = [&](size_t slide) {
    const std::string& tag = TagOf(slide, "Transition");
    return tag.substr(0, tag.find(' '));
  };

  Apply(chooseRandom);
  EXPECT_THAT(fileOf(1), testing::EndsWith(".vtd"));
  // The selection is written as one range, so both slides share a single pick.
  EXPECT_EQ(presentation.slides[1], presentation.slides[3]);

  Apply(chooseRandom, IDC_APPLY_TO_ALL);
  // The set sorts its entries, so either style may come first, but the first two slides must
  // differ.
  EXPECT_THAT((std::set{fileOf(0), fileOf(1)}), ElementsAre("Carousel.vtd", "PageTurn.vtd"));
  // Slides 2 and 4 repeat slide 0, and slide 3 repeats slide 1. The picks go through both styles
  // before one returns, in the same order each time.
  for (size_t slide = 2; slide < 5; ++slide) EXPECT_EQ(fileOf(slide), fileOf(slide - 2));
  for (size_t slide = 0; slide < 5; ++slide) {
    const bool isCarousel = fileOf(slide) == "Carousel.vtd";
    EXPECT_EQ(TagOf(slide, "Options"), "Slow ");
    // The matching sound is resolved for each slide: the page turn brings Paper, and the carousel
    // has none.
    EXPECT_EQ(TagOf(slide, "Sound"), isCarousel ? "" : "Paper");
    EXPECT_EQ(TagOf(slide, "Image0"), isCarousel ? "Morning.bmp" : "");
  }

  // With nothing left to pick from, nothing is written.
  const std::vector<host::Slide> before = presentation.slides;
  // The path changes while the dialog is open, so its lists are already filled and only the pick
  // on OK meets the empty folder. The command still answers 1.
  Apply([&](const OpenDialog& dialog) {
    chooseRandom(dialog);
    kPlayerKey.SetText("Path", player.MakeFolder("Empty"));
  });
  EXPECT_EQ(presentation.slides, before);
}

TEST_P(OnTagTest, CancelWritesNothingAndTheHintFollowsTheFirstApplyOnly) {
  // The fixture marks the hint as seen. Without the value, this counts as the first use.
  RegDeleteKeyValueA(kSettingsKey.root, kSettingsKey.path, "FirstTimeApply");
  const auto untouched = testing::Each(host::Slide{});

  // Apply expects 1 here too: a cancelled dialog still counts as a command that ran.
  Apply([](const OpenDialog& dialog) { ChooseStyle(dialog, kBasics, "ドア"); }, IDCANCEL);
  EXPECT_THAT(presentation.slides, untouched);
  EXPECT_EQ(ReadProductNumber("FirstTimeApply"), std::nullopt);
  EXPECT_EQ(ReadProductValue("LastSpeed", 20), std::nullopt);

  const auto readHint = [&](const OpenDialog& hint) {
    EXPECT_EQ(hint.Title(), "Loomcast Viewdeck");
    EXPECT_THAT(hint.Message(), StartsWith("追加した 3D 効果を"));
    // A plain box: no icon, and OK alone. The box may keep an empty place for an icon.
    bool hasIcon = false;
    // Walks the direct children of the box. A Static control counts only if it really holds an
    // icon, so an empty one passes.
    for (HWND child = GetWindow(hint.Window(), GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
      char name[16] = "";
      GetClassNameA(child, name, sizeof name);
      hasIcon |= std::string_view(name) == "Static" && SendMessageA(child, STM_GETICON, 0, 0) != 0;
    }
    EXPECT_FALSE(hasIcon);
    EXPECT_FALSE(hint.Has(IDCANCEL));
    // The hint comes before the writing, so the slides are still unchanged while it is open.
    EXPECT_THAT(presentation.slides, untouched);
    hint.Click(IDOK);
  };
  // The scripts are met in order, first the main dialog and then the hint.
  EXPECT_EQ(OnTag({Press(IDOK), readHint}), 1);
  EXPECT_EQ(ReadProductNumber("FirstTimeApply"), 1u);
  // The tag now exists but is empty. Had nothing been written, TagOf would throw.
  EXPECT_EQ(TagOf(1, "Transition"), "");
  // Apply brings a script for the main dialog alone, so a second hint would find none.
  Apply(ChangeNothing);
}

TEST_P(OnTagTest, ReopeningShowsTheSlidesTagsAndKeepsThem) {
  TagSelection({"Doors.vtd 1", "Slow ", "1,2,3", R"(C:\写真\表.bmp)", "", "Night.bmp", "Paper"});
  // All five slides get the timing, but only the two selected ones have tags.
  for (host::Slide& slide : presentation.slides) {
    slide.advanceOnTime = kTrue;
    slide.advanceTime = 7;
  }
  const std::vector<host::Slide> before = presentation.slides;

  // The count covers the whole command, from opening to OK, so filling the dialog from existing
  // tags must not start the preview.
  const int frames = CountFrames([&] {
    Apply([](const OpenDialog& dialog) {
      EXPECT_EQ(dialog.Text(IDC_VOLUME), kBasics);
      EXPECT_EQ(dialog.Text(IDC_STYLE), "ドア");
      // Direction 1 of the doors checks top and bottom together, and left and right together are
      // the other choice.
      EXPECT_EQ(LookAtPad(dialog), "o.X.o.X.");
      EXPECT_EQ(dialog.Text(IDC_SOUND), "Paper");
      EXPECT_EQ(dialog.Text(IDC_SECONDS), "7");
      for (const int id : {IDC_SLOW, IDC_ON_CLICK, IDC_ON_TIME})
        EXPECT_TRUE(dialog.IsChecked(id)) << id;
    });
  });
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(presentation.slides, before);

  // Slides that differ answer "mixed". Unless the user changes the timing, each keeps its own.
  presentation.slides[3].advanceOnClick = 0;
  // The selection now disagrees on the click and on the time (7 and 9 seconds), but both slides
  // still advance on time.
  presentation.slides[3].advanceTime = 9;
  const std::vector<host::Slide> differing = presentation.slides;
  Apply(ChangeNothing);
  EXPECT_EQ(presentation.slides, differing);
  Apply(ChangeNothing, IDC_APPLY_TO_ALL);
  EXPECT_EQ(presentation.slides[3].advanceTime, 9) << "nor does applying to every slide";

  // The boxes show that the slides differ, and unticking "on click" alone changes nothing else.
  Apply([](const OpenDialog& dialog) {
    // A mixed value has its own look: a third state for the box, and an empty field for the
    // seconds. The time box is plainly ticked, because there the slides agree.
    EXPECT_EQ(SendMessageA(dialog.Control(IDC_ON_CLICK), BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    EXPECT_TRUE(dialog.IsChecked(IDC_ON_TIME));
    EXPECT_EQ(dialog.Text(IDC_SECONDS), "");
    // One click takes the box from mixed to unticked, without passing through ticked.
    dialog.Click(IDC_ON_CLICK);
    EXPECT_EQ(SendMessageA(dialog.Control(IDC_ON_CLICK), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  });
  for (const int slide : presentation.selection) {
    EXPECT_EQ(presentation.slides[slide].advanceOnClick, 0) << slide;
    EXPECT_EQ(presentation.slides[slide].advanceOnTime, kTrue) << slide;
    // Each slide still has its own 7 or 9, since only the click setting was touched.
    EXPECT_EQ(presentation.slides[slide].advanceTime, differing[slide].advanceTime) << slide;
  }

  // Off and on again looks the same as before, but counts as a change. Ticking fills in 0, which
  // replaces both the 7 and the 9.
  Apply([](const OpenDialog& dialog) {
    dialog.Click(IDC_ON_TIME);
    dialog.Click(IDC_ON_TIME);
  });
  for (const int slide : presentation.selection) {
    EXPECT_EQ(presentation.slides[slide].advanceOnTime, kTrue) << slide;
    EXPECT_EQ(presentation.slides[slide].advanceTime, 0) << slide;
  }
}

TEST_P(OnTagTest, OptionsChangeTheBackgroundAndTheImages) {
  // "表" ends in the byte of a backslash, and the commas must not make a colour of the path.
  const std::string picture = player.PathOf() + "1,2,3 表.tga";
  // The file is created under its code page 932 name, while the dialogs and the tags use the UTF-8
  // form in `picture`.
  player.Write(ToCodePage932("1,2,3 表.tga"), MakeFlatTga({4, 4}, kGreen));
  TagSelection({"Carousel.vtd 0", "Medium ", "0,0,255", "Morning.bmp", "", "Night.bmp"});
  // Opens the options from the main dialog, runs the script and closes them with `button`. The
  // main dialog is confirmed with OK in any case, so IDCANCEL drops only what was changed in the
  // options. The frames are counted from the click that opens the options until they are closed.
  const auto withOptions = [&](const Script& script, int button, int expectedFrames) {
    Apply([&](const OpenDialog& dialog) {
      const auto closed = [&](const OpenDialog& options) {
        script(options);
        options.Click(button);
      };
      EXPECT_EQ(CountFrames([&] { user.Meet([&] { dialog.Click(IDC_OPTIONS); }, {closed}); }),
                expectedFrames);
    });
  };
  const auto changeColourAndImage = [&](const OpenDialog& options) {
    EXPECT_EQ(options.Title(), "詳細ｵﾌﾟｼｮﾝ");
    EXPECT_THAT(Capture(options.Control(IDC_SWATCH_PLACE)).FromCentre(0, 0), IsColour(kBlue));
    EXPECT_EQ(options.Text(IDC_IMAGE_LABEL), "写真 1");
    // The ids of the three image rows are consecutive. The second image's tag is empty, so its row
    // is shown as unused and its button is disabled.
    EXPECT_EQ(options.Text(IDC_IMAGE_LABEL + 1), "<未使用>");
    EXPECT_FALSE(options.IsEnabled(IDC_CHOOSE_IMAGE + 1));
    EXPECT_FALSE(options.IsEnabled(IDC_CHOOSE_BACKGROUND));

    user.Meet([&] { options.Click(IDC_CHOOSE_COLOUR); }, {host::ChooseColour(255, 128, 0)});
    // Cancelling the colour dialog must keep the orange chosen just before, not bring back the
    // blue.
    user.Meet([&] { options.Click(IDC_CHOOSE_COLOUR); }, {Press(IDCANCEL)});
    EXPECT_THAT(Capture(options.Control(IDC_SWATCH_PLACE)).FromCentre(0, 0),
                IsColour(Pixel::FromRgb(255, 128, 0)));
    // Cancelling here keeps Morning.bmp, which the comparison of the tags after OK confirms.
    user.Meet([&] { options.Click(IDC_CHOOSE_IMAGE); }, {Press(IDCANCEL)});
    user.Meet([&] { options.Click(IDC_CHOOSE_IMAGE + 2); }, {ChooseFile(picture)});
    // Only the file name is shown, while the tag gets the full path.
    EXPECT_EQ(options.Text(IDC_IMAGE_FILE + 2), "1,2,3 表.tga");
  };

  // The cancelled round comes first. It must leave the blue in place, because the second round
  // runs the same script and checks for blue again.
  withOptions(changeColourAndImage, IDCANCEL, 0);
  EXPECT_EQ(TagOf(1, "Background"), "0,0,255");
  withOptions(changeColourAndImage, IDOK, 4);
  EXPECT_EQ(
      presentation.slides[1].tags,
      (SlideTags{"Carousel.vtd 0", "Medium ", "255,128,0", "Morning.bmp", "", picture}.ByName()));

  withOptions(
      [&](const OpenDialog& options) {
        options.Click(IDC_USE_PICTURE);
        EXPECT_FALSE(options.IsEnabled(IDC_CHOOSE_COLOUR));
        user.Meet([&] { options.Click(IDC_CHOOSE_BACKGROUND); }, {ChooseFile(picture)});
      },
      IDOK, 4);
  // Opens the options once more, to check that the stored path is read back as a picture although
  // it contains "1,2,3".
  withOptions(
      [](const OpenDialog& options) {
        EXPECT_TRUE(options.IsChecked(IDC_USE_PICTURE));
        EXPECT_EQ(options.Text(IDC_BACKGROUND_FILE), "1,2,3 表.tga");
      },
      IDOK, 4);
  EXPECT_EQ(TagOf(1, "Background"), picture);
}

TEST_P(OnTagTest, OptionsShowOnlyWhatTheStyleOffers) {
  for (samples::Sample& sample : samples::MakeSamples()) {
    if (sample.fileName != "Carousel.vtd") continue;
    // Replaces the installed carousel with one whose background is marked as absent, so that one
    // style offers images and no background.
    sample.transition.background->present = false;
    player.Write("Transitions\\Carousel.vtd", Encode(sample.transition));
  }
  Apply([&](const OpenDialog& dialog) {
    // OK closes the options each time, so the next style starts from the main dialog.
    const auto expectParts = [&](bool background, bool images) {
      user.Meet([&] { dialog.Click(IDC_OPTIONS); }, {[&](const OpenDialog& options) {
                  EXPECT_EQ(options.Has(IDC_USE_COLOUR), background);
                  EXPECT_EQ(options.Has(IDC_IMAGE_LABEL), images);
                  options.Click(IDOK);
                }});
    };
    // The doors offer neither part, so there is nothing to open. The push offers only a
    // background, and the altered carousel only images.
    ChooseStyle(dialog, kBasics, "ドア");
    EXPECT_FALSE(dialog.IsEnabled(IDC_OPTIONS));
    ChooseStyle(dialog, kBasics, "プッシュ");
    expectParts(true, false);
    ChooseStyle(dialog, kShowcase, "カルーセル");
    expectParts(false, true);
  });
  // The transition's colour is still written to the tag, although the options did not offer it.
  EXPECT_EQ(TagOf(1, "Background"), "22,52,66");
}

TEST_P(OnTagTest, ASoundComesFromTheListOrFromAnyFolder) {
  // The file lies in the player's own folder and not in Sounds, so the list does not offer it at
  // first.
  const std::string chime = player.Write("Chime.wav", "RIFF");
  TagSelection({.transition = "Cube.vtd 0"});
  const auto browse = [&](const OpenDialog& dialog, const Script& script) {
    // Choosing the last entry opens a file dialog, so the choice has to run inside Meet with a
    // script for it.
    user.Meet([&] { dialog.Choose(IDC_SOUND, kOtherSound); }, {script});
  };

  Apply([&](const OpenDialog& dialog) {
    dialog.Choose(IDC_SOUND, "Paper");
    browse(dialog, Press(IDCANCEL));
    // After a cancelled search the list goes back to the previous sound and does not stay on the
    // entry that opens the search.
    EXPECT_EQ(dialog.Text(IDC_SOUND), "Paper");
  });
  EXPECT_EQ(TagOf(1, "Sound"), "Paper");

  Apply([&](const OpenDialog& dialog) { browse(dialog, ChooseFile(chime)); });
  // A listed sound is stored by its bare name, such as "Paper", but one from elsewhere by its full
  // path.
  EXPECT_EQ(TagOf(1, "Sound"), chime);

  Apply([](const OpenDialog& dialog) {
    // The sound from elsewhere has joined the list under its file name. The matching sound is
    // missing, because the style is not a random one.
    EXPECT_THAT(dialog.Entries(IDC_SOUND),
                ElementsAre(kNoSound, "Chime.wav", "Paper", "Whoosh", kOtherSound));
    EXPECT_EQ(dialog.Text(IDC_SOUND), "Chime.wav");
    dialog.Choose(IDC_SOUND, kNoSound);
  });
  EXPECT_EQ(TagOf(1, "Sound"), "");
}

/// The names of the files that the add-in has had the shell open.
std::vector<std::string> openedFiles;

// Takes the place of ShellExecuteA, so that no program starts. It also checks that the working
// folder is the one that holds the file.
HINSTANCE WINAPI OpenIfPresent(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR folder, INT) {
  EXPECT_STREQ(verb, "open");
  EXPECT_EQ(FolderOf(file), folder);
  if (!FileExists(file)) return reinterpret_cast<HINSTANCE>(SE_ERR_FNF);
  openedFiles.emplace_back(FileNameOf(file));
  // ShellExecute reports success with a value above 32.
  return reinterpret_cast<HINSTANCE>(33);
}

/// Depth first, with 0 for a separator.
void ListCommands(HMENU menu, std::vector<UINT>& commands) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    // GetSubMenu gives null for an entry that opens no popup, and GetMenuItemID gives 0 for a
    // separator.
    if (const HMENU popup = GetSubMenu(menu, i)) {
      ListCommands(popup, commands);
    } else {
      commands.push_back(GetMenuItemID(menu, i));
    }
  }
}

TEST_P(OnTagTest, TheHelpMenuOpensThePlayersFilesAndTheAboutBox) {
  addin->Redirect("ShellExecuteA", OpenIfPresent);
  Apply([&](const OpenDialog& dialog) {
    std::vector<UINT> commands;
    user.OpenMenu(dialog, IDC_HELP_MENU, [&](HMENU menu) { ListCommands(menu, commands); });
    // The same command, 32780, appears in two places.
    EXPECT_THAT(commands, ElementsAre(32772, 32776, 0, 32785, 32779, 32780, 32781, 0, 32778, 32777,
                                      32775, 0, 32783, 32784, 32780, 32771));

    const auto run = [&](int command, std::deque<Script> scripts = {}) {
      // Cleared before each command, so an empty answer means that this command opened nothing.
      openedFiles.clear();
      user.Meet([&] { dialog.ChooseCommand(command); }, scripts);
      return openedFiles.empty() ? "" : openedFiles.back();
    };
    const auto answer = [](const char* start, int button) {
      return [=](const OpenDialog& box) {
        EXPECT_THAT(box.Message(), StartsWith(start));
        box.Click(button);
      };
    };

    // No file exists yet. The help command then does nothing, while the support command shows a
    // warning.
    EXPECT_EQ(run(IDM_HELP), "");
    EXPECT_EQ(run(IDM_SUPPORT, {answer("警告 : ", IDOK)}), "");
    const std::pair<int, const char*> files[] = {
        {32772, "Loomcast.doc"}, {32772, "Loomcast.hlp"}, {32776, "Support.url"},
        {32785, "Update.url"},   {32779, "Free.url"},     {32781, "Products.url"},
        {32778, "Contact.url"},  {32777, "Feedback.url"}, {32775, "Register.url"},
        {32783, "LoomHome.url"}, {32784, "Tavim.url"}};
    // Each file is created just before its command runs, and the earlier ones stay. That is why
    // 32772 is listed twice: it opens the .doc while that is alone, and the .hlp as soon as both
    // exist.
    for (const auto& [command, file] : files) {
      player.Write(file, "");
      EXPECT_EQ(run(command), file);
    }
    player.Write("Buy.url", "");
    // The file is there, so only the answer to the question decides whether it opens.
    EXPECT_EQ(run(IDM_MORE_EFFECTS, {answer("Tavimoor のｳｪﾌﾞ", IDNO)}), "");
    EXPECT_EQ(run(IDM_MORE_EFFECTS, {answer("Tavimoor のｳｪﾌﾞ", IDYES)}), "Buy.url");

    run(IDM_ABOUT, {[&](const OpenDialog& about) {
          EXPECT_EQ(about.Message(), "Loomcast Viewdeck v1.1");
          EXPECT_THAT(Capture(about.Control(IDC_BANNER_PLACE)).At(1, 1),
                      IsColour(Pixel::FromRgb(11, 42, 107), 8));
          // The box is modal. The main dialog is disabled while it is open and must be usable
          // again afterwards.
          EXPECT_FALSE(IsWindowEnabled(dialog.Window()));
          about.Click(IDOK);
        }});
    EXPECT_TRUE(IsWindowEnabled(dialog.Window()));
  });
}

TEST_P(OnTagTest, NothingOpensWithoutPowerPointOrWithoutASlide) {
  presentation.selection.clear();
  // No scripts are given, because no dialog may open. The three steps take away the selection,
  // then the running application and then its registration, and each must end in 0.
  EXPECT_EQ(OnTag({}), 0);
  application.reset();
  EXPECT_EQ(OnTag({}), 0);
  RegDeleteTreeA(HKEY_CLASSES_ROOT, "PowerPoint.Application");
  EXPECT_EQ(OnTag({}), 0);
}

TEST_P(OnTagTest, WithoutTransitionFilesTheTimingSurvives) {
  presentation.selection = {1};
  // The player's folder is once present but empty, and once an empty string in the registry.
  for (const std::string& folder : {player.MakeFolder("Empty"), std::string()}) {
    kPlayerKey.SetText("Path", folder);
    // The first round has overwritten the slide, so each round sets the timing and the tags again.
    presentation.slides[1] = {.advanceOnTime = kTrue, .advanceTime = 4};
    TagSelection({.transition = "Cube.vtd 0"});
    Apply([](const OpenDialog& dialog) {
      for (const int list : {IDC_VOLUME, IDC_STYLE, IDC_SOUND})
        EXPECT_THAT(dialog.Entries(list), testing::IsEmpty());
      EXPECT_EQ(host::FindPreview(dialog.Window()), nullptr);
      // There is no style to give a direction to, so this click must change nothing.
      dialog.Click(IDC_TOP);
    });
    // All seven tags are written as empty, even the one that named the cube, but the timing stays.
    EXPECT_EQ(
        presentation.slides[1],
        (host::Slide{.tags = SlideTags{}.ByName(), .advanceOnTime = kTrue, .advanceTime = 4}));
  }
}

TEST_P(OnTagTest, ACallThatFailsEndsTheCommandAndKeepsWhatWasWritten) {
  // Without a preview, the many dialogs open faster.
  kPlayerKey.SetText("Path", "");
  // Two slides are enough to fail between them, and the sound on the first brings the sound calls
  // into the sequence.
  presentation.slides = {{.soundType = 2}, {}};
  presentation.selection = {0};
  // The application was given `presentation` itself, so each round restores that object in place
  // from this copy.
  const host::Presentation start = presentation;
  // An undisturbed run records the full order of calls, which the loop below uses to place each
  // failure.
  Apply(ChangeNothing, IDC_APPLY_TO_ALL);
  const host::Presentation whole = presentation;
  const auto indexOf = [&](const char* call) -> size_t {
    // A call that is not in the list gives the list's length.
    return std::ranges::find(whole.calls, call) - whole.calls.begin();
  };

  for (size_t failing = 0; failing <= indexOf("Slides.Item(2)"); ++failing) {
    presentation = start;
    presentation.failingCall = failing;
    // Calls before this one are made while the dialog is being prepared. If one of them fails, no
    // dialog opens, and a script for it would be left over.
    const bool reachesDialog = failing >= indexOf("Application.ActivePresentation");
    EXPECT_EQ(reachesDialog ? OnTag({Press(IDC_APPLY_TO_ALL)}) : OnTag({}), 0)
        << whole.calls[failing];
    // The failing call must be the last one: nothing is retried and nothing further is tried.
    EXPECT_EQ(presentation.calls.size(), failing + 1) << whole.calls[failing];
    EXPECT_EQ(presentation.references, start.references) << whole.calls[failing];
  }
  // The last round fails while fetching the second slide. The first is then complete, and the
  // second is as it was.
  EXPECT_THAT(presentation.slides, ElementsAre(whole.slides[0], start.slides[1]));
}

TEST_P(OnTagTest, NoTagOrDamagedFileStopsTheDialog) {
  std::vector<uint8_t> damaged = player.Read("Transitions\\Cube.vtd");
  // An intact copy outside the Transitions folder. If the dialog ignores it, the reason is its
  // place and not its content.
  player.Write("Outside.vtd", damaged);
  // The first 400 bytes stay intact, which is enough for the cube to be listed by name, though its
  // preview paints nothing.
  std::fill(damaged.begin() + 400, damaged.end(), 0xFF);
  player.Write("Transitions\\Cube.vtd", damaged);
  player.Write("Transitions\\Flip.vtd", "not a transition");

  // Several thousand bytes that repeat a character ending in a backslash byte, a comma, a real
  // backslash and a format specifier.
  std::string endless;
  while (endless.size() < 5000) endless += "表,\\%s";
  // The frames are those of a click on the preview. The name "push.VTD" still finds the push, as
  // case does not matter there, but "fast" is not taken for "Fast ": the preview paints the 4
  // frames of medium, not 2. A direction far out of range keeps the style but paints nothing.
  const struct {
    SlideTags tags;
    const char* style;
    int frames;
  } cases[] = {
      {{endless, endless, endless, endless, endless, endless, endless}, kNoTransition, 0},
      {{"..\\Outside.vtd 0"}, kNoTransition, 0},
      {{"Flip.vtd 0"}, kNoTransition, 0},
      {{"Cube.vtd 0"}, "キューブ", 0},
      {{"Push.vtd -99999999999"}, "プッシュ", 0},
      {{"push.VTD", "fast", ",,"}, "プッシュ", 4},
      {{"Carousel.vtd 1", endless, endless, endless, "\\", "Cube.vtd", "\\"}, "カルーセル", 4},
  };
  for (const auto& each : cases) {
    TagSelection(each.tags);
    Apply([&](const OpenDialog& dialog) {
      EXPECT_EQ(dialog.Text(IDC_STYLE), each.style);
      EXPECT_EQ(CountFrames([&] { dialog.ClickPreview(); }), each.frames) << each.tags.transition;
      // Whatever the tags hold, the options must open and close wherever the style has any.
      if (dialog.IsEnabled(IDC_OPTIONS))
        user.Meet([&] { dialog.Click(IDC_OPTIONS); }, {Press(IDOK)});
      // A working style must still play after the damaged one, and OK then replaces the tag.
      EXPECT_EQ(CountFrames([&] { ChooseStyle(dialog, kBasics, "ドア"); }), 4);
    });
    EXPECT_EQ(TagOf(1, "Transition"), "Doors.vtd 0");
  }
}

}  // namespace
}  // namespace loomcast
