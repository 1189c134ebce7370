/*
 * Checks how scripts give pictures a moving source, from the text of a time value up to the pixels
 * shown. The first tests cover parsing and MediaTiming, which turns a scene time into a picture
 * number. The Media fixture then registers two pictures, reads script blocks that attach sources
 * to them, and asks a source to show a time. Test pictures carry their number in their red
 * channel, so one pixel tells which file or frame was fetched. The list behind MediaSources() is
 * shared, so Read empties it before reading and the fixture empties it again at the end.
 */
#include <gmock/gmock.h>

#include "engine/core/memory_stream.h"
#include "engine/image/image_registry.h"
#include "engine/scene/engine_options.h"
#include "engine/scene_file/picture_table.h"
#include "engine/script/media/avi_source.h"
#include "engine/script/media/media_source_list.h"
#include "engine/script/media/remote_image_source.h"
#include "engine/script/media/time_value.h"
#include "engine/script/playback/timing.h"
#include "tests/support/core/recording_host.h"
#include "tests/support/image/bitmaps.h"
#include "tests/support/image/picture_files.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/script/script_fixture.h"

namespace loomcast {
namespace {

using testing::ElementsAre;

// Values come out in seconds, with 30 frames or 60 fields to the second: 3 frames are 1/10, and
// -3/2 fields are -1/40. The last case is refused because the thirtyfold denominator no longer
// fits 32 bits.
TEST(TimeValueTest, DurationsNeedANumberAndAUnit) {
  const std::pair<std::string_view, std::optional<Rational>> cases[] = {
      {"3 seconds!", Rational{3}},
      {" 3 FRAMES!", Rational{1, 10}},
      {"-3/2fields!", Rational{-1, 40}},
      {"positive infinity frames!", kPositiveInfinity},
      {"3", {}},
      {"3 minutes", {}},
      {"1 / 0 seconds", {}},
      {"1 / 2147483647 frames", {}}};
  for (const auto& [text, expected] : cases) {
    std::string_view rest = text;
    EXPECT_EQ(ParseTimeValue(rest), expected) << text;
    // Success moves the view past the unit and leaves the "!". Failure leaves the text untouched,
    // so a caller can try another reading.
    EXPECT_EQ(rest, expected ? "!" : text);
  }
}

// Frame 1 begins at second 0, so frame 31 is second 1, frame 0 is -1/30 and field 4 is 3/60, or
// 1/20. A missing number counts as 0. Empty ranges, plural units, a closed end and missing units
// give no interval.
TEST(TimeValueTest, RangesCountFramesAndFieldsFromOne) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"[frame 1, frame 31)", "[second 0, second 1)"},
      {" [ Frame 0 , field 4 ) ", "[second -1 / 30, second 1 / 20)"},
      {"[second, second 7 / 2)", "[second 0, second 7 / 2)"},
      {"[second 2, second 2)", {}},
      {"[seconds 0, seconds 2)", {}},
      {"[second 0, second 2]", {}},
      {"[0, 2)", {}}};
  for (auto [text, expected] : cases) {
    // Text that cannot be parsed becomes a default interval, which must format to nothing for the
    // comparison to hold.
    EXPECT_EQ(FormatActiveInterval(ParseActiveInterval(text).value_or(TimeInterval())), expected);
  }
}

TEST(MediaTimingTest, EachWayOfPlayingGivesItsOrderOfPictures) {
  // Samples ten tenths of a second, writing the picture number or a dash. The source is active
  // from 0.1 up to but not including 0.9 and changes picture every tenth.
  const auto order = [](PlayMode mode, PlaySense sense, Rational samplePeriod = {},
                        Rational loopPeriod = {3, 10}) {
    const MediaTiming timing{
        mode, MakeActiveInterval({1, 10}, {9, 10}), sense, loopPeriod, {1, 10}, samplePeriod};
    std::string numbers;
    for (int tenth = 0; tenth < 10; ++tenth) {
      const std::optional<int> number = timing.PictureNumberAt(MakeRational(tenth, 10).value);
      numbers += number ? std::to_string(*number) : "-";
    }
    return numbers;
  };
  EXPECT_EQ(order(PlayMode::Linear, PlaySense::Normal), "-01234567-");
  EXPECT_EQ(order(PlayMode::Linear, PlaySense::Reverse), "-76543210-");
  // A sample period of three tenths holds the picture found at its start: 0, then 3, then 6.
  EXPECT_EQ(order(PlayMode::Linear, PlaySense::Normal, {3, 10}), "-00033366-");
  EXPECT_EQ(order(PlayMode::Looped, PlaySense::Normal), "-01201201-");
  EXPECT_EQ(order(PlayMode::Looped, PlaySense::Normal, {}, {}), "-01234567-") << "no loop period";
  EXPECT_EQ(order(PlayMode::BackAndForth, PlaySense::Normal), "-01221001-");
  // The reversal works within each loop of three, turning number n into 2 - n. It does not play
  // the whole run backwards, which would give 10012210.
  EXPECT_EQ(order(PlayMode::BackAndForth, PlaySense::Reverse), "-21001221-");
}

TEST(MediaTimingTest, RoundsRatherThanOverflowsAndFitsFieldsIntoTwoSeconds) {
  MediaTiming timing{.active = MakeActiveInterval({}, {4}),
                     .loopPeriod = {1000000007, 500000000},
                     .sourcePeriod = {1, 15}};
  // The exact loop period would need 7000000049 / 2000000000, so it is rounded to 7/2. The source
  // period of 1/15 becomes 7/60 exactly.
  timing.Rescale({7, 4});
  EXPECT_EQ(timing.loopPeriod, (Rational{7, 2}));
  EXPECT_EQ(timing.sourcePeriod, (Rational{7, 60}));

  // Brings the active range back to four seconds and the source period to 1/15. Switching to
  // fields then halves both.
  timing.Rescale({4, 7});
  timing.SwitchToFields();
  EXPECT_EQ(timing.active, MakeActiveInterval({}, {2}));
  EXPECT_EQ(timing.sourcePeriod, (Rational{1, 30}));
}

class Media : public ScriptTest {
 protected:
  // Scripts name pictures by the numbers entered here. The members are initialised before this
  // body runs, so the handles already exist.
  Media() {
    PictureTable table;
    for (const int number : {0, 1}) table.Enter(number, pictures[number]);
    BuildLoadedPictureTable(table);
  }
  // This body runs before the members are destroyed, so the sources are gone before the folder
  // that holds their files.
  ~Media() override { MediaSources().DeleteAll(); }

  static ImageHandle Register(std::unique_ptr<Bitmap> picture = std::make_unique<Bitmap>()) {
    return GetImageRegistry().RegisterImage(std::move(picture));
  }

  /// `|` stands for a line break.
  static bool Read(std::string text) {
    // Empties the list so that index 0 is the first source of this text, and so that a failed read
    // leaves no older source behind.
    MediaSources().DeleteAll();
    std::ranges::replace(text, '|', '\n');
    return ReadScriptText(text + "\n");
  }

  static MediaSource& Source(size_t index = 0) { return *MediaSources().NodeAt(index); }

  static std::string Written(const MediaSource& source) {
    MemoryStream stream;
    EXPECT_TRUE(source.Write(stream));
    return {stream.WrittenBytes().begin(), stream.WrittenBytes().end()};
  }

  /// Pictures carry their number in their red.
  static Pixel Numbered(int number) { return Pixel::FromRgb(number, 0, 0); }
  // Looks at the first source only. One pixel is enough because the test pictures are of a single
  // colour.
  static int NumberShownAt(Rational time) {
    EXPECT_TRUE(Source().ShowTime(time));
    return PixelsOf(*Source().BoundBitmap()).at(0).red;
  }

  /// Both return the path to name in a script. Pictures are numbered from 1.
  std::string WriteSequence(int count) const {
    for (int number = 1; number <= count; ++number) {
      folder.Write("clip" + FormatInteger(number, 3) + ".tga",
                   MakeFlatTga({2, 2}, Numbered(number)));
    }
    // A sequence is named by its first file, and the further numbers are found from there.
    return folder.PathOf("clip001.tga");
  }
  std::string WriteClip(int count) const {
    std::vector<Pixel> colours;
    for (int number = 1; number <= count; ++number) colours.push_back(Numbered(number));
    return folder.Write("clip.avi", MakeFlatAvi({4, 2}, colours));
  }

  const TempFolder folder;
  const ImageHandle pictures[2] = {Register(), Register()};
};

TEST_F(Media, BlocksMakeSourcesInTheirOrderAndSkipMissingPictures) {
  // Picture 200 is not in the table, so its block is skipped along with the nonsense in it. Frames
  // 1 to 60 make two seconds, and LastFrame may stand before FirstFrame.
  ASSERT_TRUE(
      Read("IMAGE 1|REMOTE|ENDIMAGE|IMAGE 200|nonsense|ENDIMAGE|"
           "BUFFER 0|TimeCode 5|LastFrame 60|FirstFrame 1|Looped 3|DVision|ENDBUFF"));
  ASSERT_EQ(MediaSources().size(), 2u);
  EXPECT_EQ(Source(0).Image(), pictures[1]);
  EXPECT_EQ(Source(0).Kind(), MediaKind::Remote);
  EXPECT_EQ(Source(0).Timing(), MediaTiming());
  EXPECT_EQ(Source(1).Image(), pictures[0]);
  EXPECT_EQ(Source(1).Timing(), (MediaTiming{PlayMode::Looped, MakeActiveInterval({}, {2})}));

  EXPECT_FALSE(Read("IMAGE 0|TimeCode 5|ENDIMAGE"));
  EXPECT_FALSE(Read("IMAGE 0|REMOTE|StopFrame soon|ENDIMAGE"));
  Options().capabilities.Clear(Capability::MediaSources);
  EXPECT_FALSE(Read("IMAGE 0|REMOTE|ENDIMAGE"));
  EXPECT_TRUE(MediaSources().empty());
}

TEST_F(Media, WhatASourceWritesReadsBackTheSame) {
  // This has to match the writer's own form to the letter, including tabs, the order of lines and
  // units in seconds, because the written text is compared as a whole.
  const std::string timing =
      "\t\tActive [second 1 / 2, second 3)\n\t\tReverseSense\n\t\tBackAndForth 2 / 3 seconds\n"
      "\t\tSourcePeriod 1 / 15 seconds\n\t\tSamplePeriod 1 seconds\n";
  for (const std::string& kind :
       {std::string("\t\tRemote\n"), "\t\tAviFile \"" + WriteClip(1) + "\"\n",
        "\t\tFilename \"" + WriteSequence(1) + "\"\n\t\tFileStep 4\n"}) {
    ASSERT_TRUE(Read("IMAGE 0|" + timing + kind + "ENDIMAGE"));
    EXPECT_EQ(Written(Source()), timing + kind);
  }
}

TEST_F(Media, SequenceShowsTheNumberedFileForATime) {
  const std::string block =
      "IMAGE 0|Filename \"" + WriteSequence(9) +
      "\"|FileStep 2|Active [second 0, second 9)|SourcePeriod 1 fields|ENDIMAGE";
  ASSERT_TRUE(Read("ScriptVersion 7|" + block));
  // 1/20 of a second is three fields, and a step of 2 leads from file 1 to file 1 + 3 * 2 = 7.
  EXPECT_EQ(NumberShownAt({1, 20}), 7);
  const uint32_t version = Source().BoundBitmap()->ContentVersion();
  EXPECT_EQ(NumberShownAt({1, 19}), 7);
  EXPECT_EQ(NumberShownAt({0}), 1);
  // 1/19 of a second still falls on file 7 and loads nothing, so going back to file 1 is the one
  // change of content.
  EXPECT_EQ(Source().BoundBitmap()->ContentVersion(), version + 1);
  EXPECT_EQ(NumberShownAt({5}), 1) << "there is no such file";

  // Older scripts look at a sequence once a frame.
  ASSERT_TRUE(Read("ScriptVersion 6|" + block));
  // 1/20 of a second is one and a half frames. Looking once a frame goes back to 1/30, which is
  // two fields, hence file 1 + 2 * 2 = 5.
  EXPECT_EQ(NumberShownAt({1, 20}), 5);
}

TEST_F(Media, ClipShowsTheNumberedFrameForATime) {
  const std::string clip = WriteClip(6);
  // A name may be left unquoted with a carriage return behind it, or stand in quotes.
  for (const std::string& name : {clip + "\r", '"' + clip + '"'}) {
    ASSERT_TRUE(Read("IMAGE 0|AviFile " + name +
                     "|Active [second 1, second 9)|SourcePeriod 3 frames|ENDIMAGE"));
    EXPECT_EQ(Source().GetSize().value().size, (PixelSize{4, 2}));
    EXPECT_EQ(Source().GetInfo().value().frameCount, 6);
    // 0.35 seconds into the range, at a tenth per frame, is index 3, which carries number 4. At
    // second 8 the index is 70, and the clip holds its last frame.
    EXPECT_EQ(NumberShownAt({27, 20}), 4);
    EXPECT_EQ(NumberShownAt({1}), 1);
    EXPECT_EQ(NumberShownAt({8}), 6);
  }

  AviSource damaged(folder.Write("damaged.avi", "no clip"));
  Bitmap target;
  EXPECT_FALSE(damaged.GetSize());
  EXPECT_FALSE(damaged.FetchFrame(0, target));
}

TEST_F(Media, HostMayReplaceAMissingFile) {
  const std::pair<std::string, std::string> kinds[] = {{"AviFile", WriteClip(1)},
                                                       {"Filename", WriteSequence(1)}};
  for (const auto& kind : kinds) {
    const std::string block = "IMAGE 0|" + kind.first + " \"gone.x\"|ENDIMAGE";
    Bitmap target;
    ASSERT_TRUE(Read(block));
    // A missing file is not a failure: the fetch succeeds and leaves the target empty.
    EXPECT_TRUE(Source().FetchFrame(0, target));
    EXPECT_TRUE(target.GetSize().IsEmpty());

    RecordingHost host;
    // The host answers by writing another path through the question's first argument and returning
    // 1.
    host.answer = [&](const HostQuestion& question) {
      *reinterpret_cast<FilePath*>(question.arguments.at(0)) = FilePath::From(kind.second);
      return 1;
    };
    // Reading the block again makes a new source, so the fetch does not depend on the one that
    // found no file.
    ASSERT_TRUE(Read(block));
    EXPECT_TRUE(Source().FetchFrame(0, target));
    EXPECT_EQ(PixelsOf(target).at(0).red, 1);
  }
}

TEST_F(Media, LivePicturesGetSourcesThatSpanTheScene) {
  const auto live = [](const std::string& path) {
    const ImageHandle picture = Register(std::make_unique<Bitmap>(path));
    ResolveImageHandle(picture)->TextureCache().flags.Set(TextureCacheFlag::PlaceholderAllowed);
    return picture;
  };
  // Thirty files spread over the two seconds of the scene give 1/15 of a second each, and the
  // eight frames of the clip below give 1/4.
  const ImageHandle sequence = live(WriteSequence(30));
  live(WriteClip(8));
  // This sequence starts at the last of the thirty files, so it has a single picture.
  live(folder.PathOf("clip030.tga"));
  live(folder.Write("still.bmp", "BM"));
  ASSERT_TRUE(Read(""));

  EXPECT_TRUE(Observer().FindOrCreateMediaSource(sequence));
  EXPECT_FALSE(Observer().FindOrCreateMediaSource(pictures[0]));
  // Four live pictures make three sources, since the still bitmap gets none.
  ASSERT_EQ(MediaSources().size(), 3u);
  EXPECT_EQ(Source(0).Timing().active, MakeActiveInterval({}, {2}));
  EXPECT_EQ(Source(0).Timing().sourcePeriod, (Rational{1, 15}));
  EXPECT_EQ(Source(1).Timing().sourcePeriod, (Rational{1, 4}));
  EXPECT_EQ(Source(2).Timing(), MediaTiming::ForScene()) << "one picture is too few to spread";
}

TEST_F(Media, ActiveSourcesStretchWithTheScene) {
  const std::string block = "|REMOTE|Active [second 0, second 2)|SourcePeriod 2 frames|ENDIMAGE|";
  const auto expectTiming = [](size_t index, Rational end, Rational period) {
    EXPECT_EQ(Source(index).Timing().active, MakeActiveInterval({}, end));
    EXPECT_EQ(Source(index).Timing().sourcePeriod, period);
  };
  Named("Box", AddBox());
  ASSERT_TRUE(Read("IMAGE 0" + block + "IMAGE 1" + block + ObjectBlock("Box", {"Hide", "Show"})));
  // An inactive source keeps its range and pace. The active one shrinks with the scene from two
  // seconds to one, and its period from 1/15 to 1/30.
  Source(1).SetActive(false);
  SetSceneDuration(1);
  expectTiming(0, {1}, {1, 30});
  expectTiming(1, {2}, {1, 15});

  // Without a script they are only sought, after which one rescaling counts double.
  ASSERT_TRUE(Read("IMAGE 0" + block));
  SetSceneDuration(3);
  expectTiming(0, {3}, {1, 10});
  // Together these three calls double the timing exactly once, from 3 seconds to 6 and from 1/10
  // to 1/5.
  MediaSources().RescaleTiming(30, 0);
  MediaSources().RescaleTiming(30, 30);
  MediaSources().RescaleTiming(30, 30);
  expectTiming(0, {6}, {1, 5});

  // Sought to no length and back, they keep their pace.
  SetSceneDuration(0);
  SetSceneDuration(4);
  // A length of zero gives no ratio to scale by, so the range takes the new end while the period
  // stays at 1/5.
  expectTiming(0, {4}, {1, 5});
}

TEST_F(Media, HostPictureFillsAFrameOrOneFieldOfIt) {
  RemoteImageSource source;
  Bitmap target;
  // Without a picture from the host there is nothing to fetch, and the call says so.
  EXPECT_FALSE(source.FetchFrame(0, target));

  // One column, bottom-up, each row padded to four bytes.
  const uint8_t rows[] = {0, 0, 10, 9, 0, 0, 21, 9, 0, 0, 255, 9};
  // Red is the third byte of a row, and the last row in memory is the top one, so the picture
  // reads 255, 21, 10 downwards. The padding of 9 must not show up.
  source.SetHostPicture({{1, 3}, 24, 4, rows});
  const auto reds = [&](DibField field) {
    source.SetField(field);
    EXPECT_TRUE(source.FetchFrame(0, target));
    std::vector<int> values;
    for (const Pixel pixel : PixelsOf(target)) values.push_back(pixel.red);
    return values;
  };
  EXPECT_THAT(reds(DibField::WholeFrame), ElementsAre(255, 21, 10));
  // A field fills every other row of a frame twice as high. Here 255, 21 and 10 land on rows 1, 3
  // and 5 counted from 0. The rows between are averages, 138 and 15 (rounded down), and row 0
  // repeats its neighbour.
  EXPECT_THAT(reds(DibField::OddRows), ElementsAre(255, 255, 138, 21, 15, 10));
  EXPECT_THAT(reds(DibField::EvenRows), ElementsAre(255, 138, 21, 15, 10, 10));

  // Four rows of four bytes need 16 bytes, but the array holds 12, so the fetch must fail instead
  // of reading past its end.
  source.SetHostPicture({{1, 4}, 24, 4, rows});
  EXPECT_FALSE(source.FetchFrame(0, target));
}

}  // namespace
}  // namespace loomcast
