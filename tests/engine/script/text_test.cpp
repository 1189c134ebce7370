/*
 * Checks the text layer beneath the script reader on its own, from single tokens and numbers up to
 * lines, numbered names and file references. The tokenizer functions work on a string_view, while
 * ScriptLines takes bytes from a stream and hands out one line per Next call. EngineStopFlag and
 * ScriptFolders are shared beyond a single test, so the tests that depend on them set them first.
 */
#include <gmock/gmock.h>

#include "engine/core/memory_stream.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/script/text/file_reference.h"
#include "engine/script/text/script_lines.h"
#include "engine/script/text/sequence_name.h"
#include "engine/script/text/tokenizer.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

using testing::ElementsAre;

// The span points into the text without copying it, so the text has to outlive the stream; the
// callers pass literals.
std::span<const uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(Tokenizer, SplitsAtSeparatorsAndStopsAtComments) {
  const std::pair<std::string_view, std::vector<std::string_view>> cases[] = {
      {"  KEYFRAME x\n", {"KEYFRAME", "x"}},
      {" \t\r\n", {}},
      {"a=c:\\b.c,-1 n#2 #rest", {"a", "c:\\b.c", "-1", "n#2"}},
      {"\x83\x41\x95\x5C Move", {"Move"}},  // Trail bytes that look like 'A' and '\'.
      {"x\x83", {"x"}},
  };
  // Taken by value because ReadToken moves text past each token it returns.
  for (auto [text, expected] : cases) {
    std::vector<std::string_view> tokens;
    // One token too many ends the reading, which might otherwise never end.
    while (tokens.size() <= expected.size()) {
      const auto token = ReadToken(text);
      if (!token) break;
      tokens.push_back(*token);
    }
    EXPECT_EQ(tokens, expected);
  }
}

TEST(Tokenizer, QuotedStringsEndWithTheLine) {
  // A missing closing quote is accepted when a line end follows, but a lone quote at the end of
  // the text is not. A # starts a comment even between quotes, so that string counts as missing.
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {" \"a b\" \"c\"\n", "a b"}, {" \"\"\n", ""},       {" \"open\r\n", "open"},
      {" bare\n", std::nullopt},   {" \"", std::nullopt}, {" \"#1\"\n", std::nullopt},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(ReadQuotedString(text), expected);
}

TEST(Tokenizer, NumbersAreFoundAmongOtherText) {
  // Only a small e starts an exponent, so 1E2 reads as 1 and 2. 1e39 is beyond the float range and
  // ends the reading, so the 8 after it is not taken. A lone minus before the first number ends it
  // as well, while the plus between 2 and 3 is passed over.
  const std::pair<std::string_view, std::vector<float>> cases[] = {
      {" 12, 5deg", {12, 5}},
      {" 1e+2 -3", {100, -3}},
      {"+4 (x=.5)", {4, 0.5}},
      {"1e-2", {0.01f}},
      {"1E2", {1, 2}},
      {"7 1e39 8", {7}},
      {"none", {}},
      {"- 1", {}},
      {"speed 2 + 3", {2, 3}},
  };
  for (const auto& [text, expected] : cases) {
    std::vector<float> values(3);
    values.resize(ReadNumbers(text, values));
    EXPECT_EQ(values, expected) << text;
  }
}

TEST(ScriptLines, SkipsCommentsAndCutsLongLines) {
  EngineStopFlag::Clear();
  MemoryStream stream(BytesOf("# note\n\n  \r\nfirst 1\n  # note\nabcdefghij\nlast"));
  ScriptLines lines(stream);
  std::vector<std::string> keywords;
  while (keywords.size() < 10) {
    const auto line = lines.Next(8);
    if (!line) break;
    keywords.emplace_back(line->keyword);
  }
  // The limit of 8 splits the ten letters into two lines, and the last line counts without a line
  // end.
  EXPECT_THAT(keywords, ElementsAre("first", "abcdefgh", "ij", "last"));
  EXPECT_FALSE(lines.WasAborted());
}

TEST(ScriptLines, GivesAPushedBackLastLineAgain) {
  EngineStopFlag::Clear();
  MemoryStream stream(BytesOf("only"));
  ScriptLines lines(stream);
  ASSERT_TRUE(lines.Next());
  lines.PushBack();
  EXPECT_TRUE(lines.Next().value().Is("ONLY"));
  EXPECT_FALSE(lines.Next());
}

TEST(SequenceName, FitsEightBytesAndSplitsBack) {
  // The name gives way to the digits: five of the 8 bytes go to 34567, which leaves three for fra.
  // A width of 9 is limited to 5. A two-byte character that does not fit whole is dropped whole.
  EXPECT_EQ(FormatSequenceName("frame", 7, 3), "frame007");
  EXPECT_EQ(FormatSequenceName("frame", 1234567, 5), "fra34567");
  EXPECT_EQ(FormatSequenceName("f", 7, 9), "f00007");
  EXPECT_EQ(FormatSequenceName("abcdef\x83\x41", 7, 0), "abcdef7");

  EXPECT_EQ(SplitTrailingNumber("pic007"), (SequenceName{"pic", 7, 3}));
  // The width is 0 because 120 has no leading zero, unlike 007 above.
  EXPECT_EQ(SplitTrailingNumber("a1b120"), (SequenceName{"a1b", 120, 0}));
  EXPECT_EQ(SplitTrailingNumber("pic"), (SequenceName{"pic", 1, 0}));
  EXPECT_EQ(SplitTrailingNumber("42"), (SequenceName{"", 42, 0}));
}

TEST(FileReference, DependsOnVersionAndKind) {
  using enum FileReferenceKind;
  const ScopedValue folders(ScriptFolders(), {});
  // The drive is left out of the result, so the first row shows only the folder and the replaced
  // extension.
  const auto parse = [](std::string_view text, int version, FileReferenceKind kind) {
    const auto path = ParseFileReference(text, version, kind);
    return path ? std::string(path->directory) + path->FileName() : "none";
  };
  EXPECT_EQ(parse(" \"C:\\art\\vase.xyz\"\n", 6, ObjectFile), "\\art\\vase.obf");
  EXPECT_EQ(parse(" \"art\\set\n", 7, Group), "art\\set.grp");
  EXPECT_EQ(parse(" \" vase\"\n", 7, ObjectFile), "models\\ vase.obf");
  EXPECT_EQ(parse(" \"vase\"\n", 5, Model), "MODELS\\vase.MDL");
  EXPECT_EQ(parse(" \"set\"\n", 5, Group), ".grp");
  EXPECT_EQ(parse(" vase\n", 5, ObjectFile), "none");
  EXPECT_EQ(parse(" vase\n", 7, ObjectFile), "none");
}

TEST(FileReference, AFolderThatHeldOneFileIsSearchedForTheNext) {
  const ScopedValue folders(ScriptFolders(), {});
  const TempFolder folder;
  const FilePath first = FilePath::From(folder.Write("first.grp", "x"));
  FilePath second = FilePath::From(folder.Write("second.obf", "x"));
  second.directory = "elsewhere\\";

  // The order matters: second is not found until the search for first has made its folder known,
  // and that folder then serves another kind of file.
  EXPECT_FALSE(FindFileInFolders(second, FileReferenceKind::ObjectFile));
  EXPECT_EQ(FindFileInFolders(first, FileReferenceKind::Group), first);
  EXPECT_EQ(FindFileInFolders(second, FileReferenceKind::ObjectFile).value().directory,
            first.directory);
}

}  // namespace
}  // namespace loomcast
