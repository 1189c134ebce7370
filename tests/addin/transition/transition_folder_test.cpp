/*
 * Tests the folder of transition files: listing volumes and styles, turning names into paths,
 * finding preview twins and building random lists. The fixture writes real files into a temporary
 * player folder. `folder_` is constructed before they exist, so it has to see files that are added
 * later. As each file's sound, background and first image repeat its own name, a result shows
 * which file it was read from.
 */
#include "addin/transition/transition_folder.h"

#include <gmock/gmock.h>

#include <set>

#include "addin/transition/random_list.h"
#include "engine/core/path.h"
#include "platform/file_system.h"
#include "tests/support/platform/temp_folder.h"
#include "tools/transition_writer/transition_writer.h"

namespace loomcast {
namespace {

using testing::ElementsAre;
using testing::Field;
using testing::IsEmpty;

class TransitionFolderTest : public testing::Test {
 protected:
  /// Its sound, background and first image are all named like the file.
  void Add(const std::string& fileName, const char* volume, size_t directions = 1) {
    player_.Write("Transitions\\" + fileName,
                  transition_writer::Encode({.header = {"Style", volume, fileName},
                                             .background = BackgroundRecord{fileName, true},
                                             .imageSlots = {ImageSlotRecord{"", fileName}},
                                             .directions = {directions, {{1}, "script"}}}));
  }

  TempFolder player_;
  std::string path_ = WithTrailingBackslash(player_.MakeFolder("Transitions"));
  TransitionFolder folder_{path_};
};

TEST_F(TransitionFolderTest, ListsStylesByExactVolumeAndMembersByAnyCase) {
  Add("a.vtd", "Basic");
  Add("b.VTD", "BASIC");
  Add("c.vtd", "Extra");
  Add("d.txt", "Text");
  // With ".vtd" this name has 78 characters; the next has 77, which with a blank and one digit
  // makes 79.
  Add(std::string(74, 'e') + ".vtd", "Too long");
  // The longest name that leaves room in the transition tag for a blank and a direction.
  Add(std::string(73, 'f') + ".vtd", "Long");
  // This is longer than a header, so its contents and not its size get it refused.
  player_.Write("Transitions\\damaged.vtd", std::string(400, 'x'));

  // "BASIC" falls together with "Basic" here, although `ListStyles` keeps the two apart.
  EXPECT_THAT(folder_.ListVolumes(), ElementsAre("Basic", "Extra", "Long"));
  EXPECT_THAT(folder_.ListStyles("BASIC"),
              ElementsAre(Field(&TransitionStyleInfo::fileName, "b.VTD")));
  EXPECT_THAT(folder_.ListVolumeMembers("basic"), ElementsAre("a.vtd", "b.VTD"));
  EXPECT_EQ(folder_.ReadStyle("C.vtd").value().background.name, "c.vtd");
  EXPECT_FALSE(folder_.ReadStyle("damaged.vtd"));
  EXPECT_THAT(TransitionFolder(std::nullopt).ListVolumes(), IsEmpty());
}

TEST_F(TransitionFolderTest, RefusesNamesThatLeadElsewhere) {
  // Puts a real file outside the folder, so that the refusal of the two paths to it cannot come
  // from its absence.
  Add("..\\outside.vtd", "Basic");
  for (const char* name : {"..\\outside.vtd", "../outside.vtd", "C:a.vtd", "a.vtd:stream"}) {
    EXPECT_FALSE(folder_.PathOf(name)) << name;
    EXPECT_FALSE(folder_.ReadStyle(name)) << name;
  }
  // The second byte of this character only looks like a backslash.
  Add("\x95\x5C.vtd", "Basic");
  EXPECT_TRUE(folder_.ReadStyle("\x95\x5C.vtd"));
}

TEST_F(TransitionFolderTest, OnlyItsOwnPicturesHaveTwins) {
  const std::string twin = player_.Write("Transitions\\SLogo.bmp", "x");
  // A twin beside a picture outside the folder, which must be ignored.
  player_.Write("SLogo.bmp", "x");
  // The folder matches in any case, and the result carries the folder's own spelling, as `twin`
  // does.
  EXPECT_EQ(folder_.ResolvePreviewTwin(ToUpper(path_) + "Logo.bmp"), twin);
  for (const std::string& path :
       {path_ + "Other.bmp", player_.PathOf("Logo.bmp"), std::string("Logo.bmp")}) {
    EXPECT_EQ(folder_.ResolvePreviewTwin(path), path);
  }
}

TEST_F(TransitionFolderTest, RandomPicksTakeTheFilesInTurnFromAnyStart) {
  Add("a.vtd", "Basic", 3);
  Add("b.vtd", "basic", 1);
  Add("c.vtd", "Extra");
  EXPECT_FALSE(RandomList::BuildRandomList(folder_, "Missing", 0));

  std::set<std::string> firstPicks;
  // The seeds are fixed, so the run repeats. Between them the 40 must hit all four starts: three
  // directions of a.vtd and one of b.vtd.
  for (uint32_t seed = 0; seed < 40; ++seed) {
    RandomList list = RandomList::BuildRandomList(folder_, "Basic", seed).value();
    TagState tags;
    std::string before;
    for (int pick = 0; pick < 3; ++pick) {
      list.PickNextRandomTransition(tags);
      if (pick == 0) firstPicks.emplace(tags.transition);
      const std::string file = TransitionTag::Parse(tags.transition).fileName;
      // `exchange` keeps this pick's file for the next round, so two picks in a row must differ.
      EXPECT_NE(file, std::exchange(before, file));
      EXPECT_EQ(tags, (TagState{tags.transition, "", file, {file}, file}));
    }
    list.PickNextRandomTransition(tags, /*useDefaultSound=*/false);
    EXPECT_EQ(tags.sound, "");
  }
  EXPECT_THAT(firstPicks, ElementsAre("a.vtd 0", "a.vtd 1", "a.vtd 2", "b.vtd 0"));
}

TEST_F(TransitionFolderTest, ARandomPickThatCannotPlayChangesNothing) {
  Add("empty.vtd", "Basic", 0);
  Add("gone.vtd", "Basic");
  RandomList list = RandomList::BuildRandomList(folder_, "Basic", 0).value();
  ASSERT_TRUE(RemoveFile(path_ + "gone.vtd"));

  const TagState before{"old.vtd 1", "Fast ", "1,2,3", {"a", "b", "c"}, "Sound"};
  TagState tags = before;
  // Picks take the files in turn, so two of them leave no file in the list untried, whichever
  // comes first.
  list.PickNextRandomTransition(tags);
  list.PickNextRandomTransition(tags);
  EXPECT_EQ(tags, before);
}

}  // namespace
}  // namespace loomcast
