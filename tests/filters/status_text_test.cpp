// The texts of the status window and of the filters' messages.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <initializer_list>
#include <string>
#include <vector>

#include "filters/filter_host.h"
#include "filters/status/filter_status.h"
#include "filters/status/status_text.h"
#include "tests/support/filters/filter_rig.h"

namespace loomcast {
namespace {

TextFits FitsIn(size_t bytes) {
  return [bytes](std::string_view text) { return text.size() <= bytes; };
}

TEST(StatusTextTest, PathsLoseFoldersFromTheLeftThenTheEndOfTheName) {
  const std::string path = "c:\\pictures\\holiday\\beach\\sunset.bmp";
  EXPECT_EQ(ShortenPathText(path, FitsIn(100)), path);
  EXPECT_EQ(ShortenPathText(path, FitsIn(31)), "c:\\...\\holiday\\beach\\sunset.bmp");
  EXPECT_EQ(ShortenPathText(path, FitsIn(24)), "c:\\...\\beach\\sunset.bmp");
  EXPECT_EQ(ShortenPathText(path, FitsIn(10)), "sunset.bmp");
  EXPECT_EQ(ShortenPathText(path, FitsIn(8)), "suns...");
  EXPECT_EQ(TrimTextEnd("1234567"), std::nullopt);
  EXPECT_EQ(TrimTextEnd("12345678"), "12...");
  // A trail byte that looks like a backslash separates nothing.
  EXPECT_EQ(ShortenPathText("\x83\x5C\x83\x5C\x83\x5C\x83\x5C.bmp", FitsIn(9)),
            "\x83\x5C\x83\x5C...");
}

TEST(StatusTextTest, ItemTextsFitTheirItem) {
  EXPECT_EQ(ComposeItemText("Reading ", "C:\\A&B\\PIC.BMP", " now", FitsIn(100)),
            "Reading c:\\a&&b\\pic.bmp now");
  EXPECT_EQ(ComposeItemText("Reading ", "C:\\LONGER\\FOLDER\\PIC.BMP", " now", FitsIn(28)),
            "Reading c:\\...\\pic.bmp now");
  // With no room beside the prefix the suffix goes.
  EXPECT_EQ(ComposeItemText("Reading a file ", "C:\\PIC.BMP", " now", FitsIn(16)),
            "Reading a file pic.bmp");
}

TEST(StatusTextTest, FilterCodesAreLettersTwoToFour) {
  EXPECT_EQ(FilterFormatCode("C:\\FILTERS\\ibbmp2.flt"), "BMP");
  EXPECT_EQ(FilterFormatCode("C:imps_2.flt"), "PS_");
  EXPECT_EQ(FilterFormatCode("C:\\F\\ab.fl"), "");
}

/// The words of an argument record that hold `value`, as a module passes a double.
std::vector<TextArgument> DoubleWords(double value) {
  const auto bits = std::bit_cast<uint64_t>(value);
  std::vector<TextArgument> words;
  for (size_t k = 0; k < kWordsPerDouble; ++k) {
    const uint64_t word = kWordsPerDouble == 1 ? bits : (bits >> (32 * k)) & 0xFFFFFFFFu;
    words.emplace_back(static_cast<int64_t>(word));
  }
  return words;
}

TEST(StatusTextTest, ModuleStringsTakeTheirWordsAsThePrintfFamilyDoes) {
  // Every conversion takes the words it takes there, so that the words after it stay with their
  // own conversions; none writes memory, and only %s reads a text.
  using Words = std::vector<TextArgument>;
  const auto joined = [](std::initializer_list<Words> parts) {
    Words words;
    for (const Words& part : parts) words.insert(words.end(), part.begin(), part.end());
    return words;
  };
  const std::string address = std::string(2 * sizeof(void*) - 4, '0') + "1234";
  struct Case {
    const char* format;
    Words words;
    std::string text;
  };
  const Case cases[] = {
      {"%d and %u%%", {int64_t{5}, int64_t{-2}}, "5 and 4294967294%"},
      {"%p %s", {int64_t{0x1234}, std::string_view("RIGHT")}, address + " RIGHT"},
      {"%n|%s", {int64_t{7}, std::string_view("A")}, "|A"},
      {"%S|%s", {int64_t{7}, std::string_view("A")}, "|A"},
      {"%08lx|%-4d|%4s|%.2s",
       {int64_t{5}, int64_t{3}, std::string_view("ab"), std::string_view("xyz")},
       "00000005|3   |  ab|xy"},
      {"%+d|% d|%05d|%.3d|%5.3d|%.0d|",
       {int64_t{7}, int64_t{7}, int64_t{-42}, int64_t{4}, int64_t{4}, int64_t{0}},
       "+7| 7|-0042|004|  004||"},
      // With a precision, an integer's field is filled with spaces, whatever its flags.
      {"%05.3d|%-05x|", {int64_t{4}, int64_t{10}}, "  004|a    |"},
      {"%#x %#o %X %o", {int64_t{255}, int64_t{8}, int64_t{171}, int64_t{8}}, "0xff 010 AB 10"},
      {"%*d|%-*d|%.*s|%*d",
       {int64_t{4}, int64_t{9}, int64_t{3}, int64_t{9}, int64_t{2}, std::string_view("abc"),
        int64_t{-3}, int64_t{1}},
       "   9|9  |ab|1  "},
      {"%+*d|", {int64_t{-4}, int64_t{5}}, "+5  |"},
      {"%.2f|%e|%g|%G",
       joined({DoubleWords(3.14159), DoubleWords(1500), DoubleWords(0.0001), DoubleWords(1e-10)}),
       "3.14|1.500000e+03|0.0001|1E-10"},
      {"%f %s", joined({DoubleWords(-2.5), {std::string_view("after")}}), "-2.500000 after"},
      {"%c%c%c", {int64_t{'o'}, int64_t{'k'}, int64_t{0}}, "ok"},
      // A number given for a text prints as a number, a text given for a number as the text.
      {"%s|%d", {int64_t{12}, std::string_view("BMP")}, "12|BMP"},
      // A conversion with no word left prints nothing; nor does one cut off by the end.
      {"Import (%s) %d", {std::string_view("BMP")}, "Import (BMP) "},
      {"%d%08l", {int64_t{5}}, "5"},
      // A letter no formatter knows takes nothing.
      {"%q%d", {int64_t{5}}, "5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatModuleText(c.format, c.words), c.text) << c.format;
  }
  // A field is at most 1024 characters wide, however wide the module asks for.
  const TextArgument one[] = {int64_t{1}};
  EXPECT_EQ(FormatModuleText("%99999999999d", one).size(), 1024u);

  EXPECT_EQ(ModuleTextConversions("%-5s%% of %lu%n, %c%"), "sunc");
  EXPECT_EQ(ModuleTextConversions("%*.*f %p"), "**" + std::string(kWordsPerDouble, 'f') + "p");
}

TEST(StatusTextTest, ProgressPercentages) {
  EXPECT_EQ(FilterProgressPercent(0, 0, 50, 100, 0, 100, 0), 50);
  EXPECT_EQ(FilterProgressPercent(1, 0, 50, 100, 40, 100, 0), 20);
  EXPECT_EQ(FilterProgressPercent(0, 30, 0, 10, 0, 100, 50), 25);
  EXPECT_EQ(FilterProgressPercent(0, 0, 0, 10, 0, 100, 50), 0);
}

TEST(StatusTextTest, TheBarIsDrawnOnlyTwoPercentOnAndTheTextsFilled) {
  FilterRig rig;
  rig.ui.texts = {{1406, "Reading "},
                  {1407, "."},
                  {1416, "Import %s"},
                  {1430, "%s v%d.%d.%d"},
                  {66, "Warning %d"}};
  const FilterParameterBlock block{.showStatus = 1};
  FilterStatusWindow status(block, {.inputName = "C:\\A.TGA", .inputFilter = "C:\\F\\ibtga2.flt"},
                            0x02010007);
  ASSERT_TRUE(status.IsShown());
  EXPECT_EQ(rig.ui.ownerDisabled, 1);
  ASSERT_EQ(rig.ui.itemTexts.size(), 2u);
  EXPECT_EQ(rig.ui.itemTexts[0].second, "Reading c:\\a.tga.");
  EXPECT_EQ(rig.ui.itemTexts[1].second, "Import TGA v2.1.7");

  const auto report = [&](int32_t type, int32_t code, int32_t a) {
    const FilterWord words[10] = {};
    return FilterStatusWindow::Callback(status.Handle(), type, code, a, 0, 0, words);
  };
  report(0, 0, 1);
  report(0, 0, 2);
  report(0, 0, 3);
  report(0, 0, 1);
  report(0, 0, 40);
  EXPECT_EQ(rig.ui.drawn, (std::vector<int>{2, 40}));
  // Suspended, nothing is drawn.
  report(0, -7, 0);
  report(0, 0, 90);
  report(0, -1, 50);  // A new range, ignored too.
  report(0, -8, 0);
  EXPECT_EQ(rig.ui.drawn.size(), 2u);
  report(0, 0, 45);
  EXPECT_EQ(rig.ui.drawn, (std::vector<int>{2, 40, 45}));

  // A warning with an unknown message falls back to the default, formatted with the id.
  EXPECT_EQ(report(1, 4321, 0), 0);
  ASSERT_EQ(rig.ui.messages.size(), 1u);
  EXPECT_EQ(rig.ui.messages[0].text, "Warning 4321");
  EXPECT_EQ(rig.ui.messages[0].caption, "!");
  EXPECT_EQ(rig.ui.messages[0].icon, MessageIcon::Information);
  // A filter's own message shows the text whose address a %s takes, and a zero address as none;
  // words that no conversion takes are never read as addresses.
  rig.ui.texts.push_back({4322, "cannot open %s (%d) %s"});
  const char name[] = "C:\\PICS\\A.TGA";
  const FilterWord words[10] = {reinterpret_cast<FilterWord>(name), 7, 0, 0, 1};
  EXPECT_EQ(FilterStatusWindow::Callback(status.Handle(), 1, 4322, 0, 0, 0, words), 0);
  ASSERT_EQ(rig.ui.messages.size(), 2u);
  EXPECT_EQ(rig.ui.messages[1].text, "cannot open C:\\PICS\\A.TGA (7) ");
  // A %p takes its word, so the %s after it shows the text of the word after that.
  rig.ui.texts.push_back({4323, "record %p: %s"});
  const char wrong[] = "WRONG";
  const char right[] = "RIGHT";
  const FilterWord pointed[10] = {reinterpret_cast<FilterWord>(wrong),
                                  reinterpret_cast<FilterWord>(right)};
  EXPECT_EQ(FilterStatusWindow::Callback(status.Handle(), 1, 4323, 0, 0, 0, pointed), 0);
  ASSERT_EQ(rig.ui.messages.size(), 3u);
  EXPECT_THAT(rig.ui.messages[2].text, testing::EndsWith(": RIGHT"));
  // An error stops the filter, and every later report answers so.
  EXPECT_EQ(report(3, 9, 0), 1);
  EXPECT_EQ(report(1, 9, 0), 1);
  EXPECT_EQ(report(0, 0, 95), 1);
  EXPECT_EQ(FilterStatusWindow::Callback(0, 3, 9, 0, 0, 0, nullptr), 0);
}

TEST(StatusTextTest, AConversionNamesBothSidesAndARefusedQuestionStopsIt) {
  FilterRig rig;
  rig.ui.texts = {
      {1412, "From "}, {1414, "to "}, {1418, "%s to %s"}, {1430, "%s"}, {4400, "Go on?"}};
  rig.ui.okToQuestions = false;
  // A block shorter than today's, from an older caller, always shows the window.
  const FilterParameterBlock block{.size = FilterParameterBlock::kSize - 4};
  FilterStatusWindow status(block,
                            {.inputName = "C:\\A.TGA",
                             .inputFilter = "C:\\F\\ibtga2.flt",
                             .outputName = "C:\\B.BMP",
                             .outputFilter = "C:\\F\\ebbmp2.flt"},
                            0);
  ASSERT_TRUE(status.IsShown());
  ASSERT_EQ(rig.ui.itemTexts.size(), 3u);
  EXPECT_EQ(rig.ui.itemTexts[0].second, "From c:\\a.tga");
  EXPECT_EQ(rig.ui.itemTexts[1].second, "to c:\\b.bmp");
  EXPECT_EQ(rig.ui.itemTexts[2].second, "TGA to BMP");

  const FilterWord words[10] = {};
  EXPECT_EQ(FilterStatusWindow::Callback(status.Handle(), 2, 4400, 0, 0, 0, words), 1);
  ASSERT_EQ(rig.ui.messages.size(), 1u);
  EXPECT_EQ(rig.ui.messages[0].icon, MessageIcon::Question);
  EXPECT_EQ(FilterStatusWindow::Callback(status.Handle(), 1, 9, 0, 0, 0, words), 1);
}

TEST(StatusTextTest, TheElementCallbackBoundsWhatItIsGiven) {
  ResetFilterHost();
  // A reply goes only into a buffer, and no further than its length.
  uint16_t query[] = {0x803, 0};
  EXPECT_EQ(ImportElementCallback(0, 2, query, sizeof query), 0);
  uint8_t small[4] = {};
  EXPECT_EQ(ImportElementCallback(0, 1, small, sizeof small), 4);
  EXPECT_EQ(small[0], 0);
  ImportElementCallback(0, 2, query, sizeof query);
  EXPECT_EQ(ImportElementCallback(0, 1, nullptr, 12), 0);
  EXPECT_EQ(ImportElementCallback(0, 1, small, 4), 0);

  // An initialisation record too short to hold its fields, or with no texts, is harmless.
  uint8_t shortRecord[8] = {};
  EXPECT_EQ(ImportElementCallback(0, 0, shortRecord, sizeof shortRecord), 0);
  ElementInitRecord record{.elementBufferSize = 32};
  EXPECT_EQ(ImportElementCallback(0, 0, &record, sizeof record), 0);
  EXPECT_EQ(ElementCallback().elementBufferSize, 32);

  int32_t version = 0;
  EXPECT_EQ(ImportElementEntry(-2, &version, 0x10004), 4);
  EXPECT_EQ(version, kElementCallbackVersion);
  EXPECT_EQ(ImportElementCallback(0, 2, nullptr, 6), 6);
  ResetFilterHost();
}

}  // namespace
}  // namespace loomcast
