/*
 * Exercises the store that keeps each object's script as a chain of records, with intervals as
 * entries and their commands linked between them. A command may take several records, so the tests
 * count records in use to see that nothing is lost or left behind on deletion, on bad handles and
 * when memory runs out. The last test stands apart and compares axes.
 */
#include "engine/script/motion/motion_chain.h"

#include <gmock/gmock.h>

#include "tests/support/core/allocation_failure.h"
#include "tests/support/script/script_fixture.h"

namespace loomcast {
namespace {

using enum MotionCommandCode;
using testing::ElementsAre;

class MotionChain : public ScriptTest {
 protected:
  /// One of each payload, the longest filled to its last byte.
  static MotionCommands EveryPayload() {
    FilePath path{'C', std::string(255, 'd'), std::string(80, 'n'), "abcd"};
    return {{.code = Show},
            {.code = Rotate, .value = 90, .axis = {{1, 2, 3}, {4, 5, 6}}, .easing = kDefaultSpline},
            {.code = TargetMorph, .flags = MotionFlag::NeedsBaseModel, .target = path},
            {.code = MoveX, .value = -2, .easing = kDefaultAcceleration},
            {.code = PageTurn, .pageTurn = {1, 2, 3, 4, -1, PageEffect::RollUp}}};
  }

  // The members build the chain in order: the second interval is inserted after the first, so both
  // the object and the first handle must exist already.
  ObjectId object = AddBox();
  MotionHandle first = InsertInterval(object, kNoMotionRecord, 100);
  MotionHandle last = InsertInterval(object, first, 50);
};

TEST_F(MotionChain, StoresCommandsWholeAndWalksThemBothWays) {
  ASSERT_TRUE(ReplaceCommands(object, first, EveryPayload()));
  EXPECT_EQ(ReadCommands(first), EveryPayload());
  // Two intervals, then the commands in order: one record for Show, three for Rotate, 18 for the
  // long path, one for MoveX and two for PageTurn, 27 in all.
  EXPECT_EQ(MotionRecordsInUse(), 2 + 1 + 3 + 18 + 1 + 2);

  std::vector<MotionCommandCode> codes;
  for (const MotionHandle entry : EntriesBackFrom(LastEntry(first))) {
    codes.push_back(GetMotionRecord(entry).code);
  }
  // The last entry of the chain is the opening of the second interval, so the walk back begins
  // with it and ends at the opening of the first.
  EXPECT_THAT(codes,
              ElementsAre(OpenInterval, PageTurn, MoveX, TargetMorph, Rotate, Show, OpenInterval));
  EXPECT_EQ(NextInterval(first), last);
  EXPECT_EQ(PreviousInterval(FindCommand(first, PageTurn)), first);
}

TEST_F(MotionChain, DeletingFreesEveryRecordForUseAgain) {
  ASSERT_TRUE(ReplaceCommands(object, first, EveryPayload()));
  const MotionHandle morph = FindCommand(first, TargetMorph);
  DeleteEntry(object, morph);
  EXPECT_EQ(MotionRecordPtr(morph), nullptr);
  EXPECT_EQ(ReadCommands(first).size(), 4u);
  // The path's 18 records go at once, which leaves 27 - 18 = 9. The index of the next command is
  // then held to 27, so the store has to use the freed places and not grow past them.
  EXPECT_EQ(MotionRecordsInUse(), 9);
  EXPECT_LE(InsertCommand(object, last, {.code = Hide}).Index(), 27u);

  FreeObjectScript(object);
  EXPECT_EQ(MotionRecordsInUse(), 0);
  EXPECT_EQ(FirstInterval(object), kNoMotionRecord);
}

TEST_F(MotionChain, BadHandlesChangeNothing) {
  for (const MotionHandle bad :
       {MotionHandle(-2), MotionHandle(3), MotionHandle(INT32_MIN), MotionHandle(INT32_MAX)}) {
    EXPECT_EQ(InsertCommand(object, bad, {.code = Show}), kNoMotionRecord);
    DeleteEntry(object, bad);
    FreeMotionRecord(bad);
    EXPECT_TRUE(EntriesFrom(bad).empty());
  }
  EXPECT_EQ(MotionRecordsInUse(), 2);
  EXPECT_EQ(FirstInterval(object), first);
}

TEST_F(MotionChain, RunningOutOfMemoryInsideACommandLeavesTheChainAsItWas) {
  const MotionCommands old = {{.code = MoveY, .value = 3}};
  constexpr int kNearlyFull = 2040;
  const int failures = FailEachAllocation(
      [&] {
        // This setup runs anew before each attempt. Freeing the records leaves the object with a
        // handle to a chain that is gone, so its script is forgotten before a new interval is
        // inserted.
        FreeMotionRecords();
        ForgetObjectScript(object);
        first = InsertInterval(object, kNoMotionRecord, 100);
        ASSERT_TRUE(ReplaceCommands(object, first, old));
        while (MotionRecordsInUse() < kNearlyFull) ASSERT_TRUE(AllocMotionRecord());
      },
      [&] { return ReplaceCommands(object, first, EveryPayload()); },
      [&](bool replaced) {
        EXPECT_FALSE(replaced);
        EXPECT_EQ(ReadCommands(first), old);
        // An equal count shows that records taken for the unfinished commands were given back.
        EXPECT_EQ(MotionRecordsInUse(), kNearlyFull);
      });
  EXPECT_GT(failures, 0);
}

TEST(CompareAxes, NeedsTheSameLine) {
  const Axis up{{1, 0, 0}, {1, 1, 0}};
  EXPECT_EQ(CompareAxes(up, {{1, 5, 0}, {1, 9, 0}}, 0.1), AxisRelation::Same);
  EXPECT_EQ(CompareAxes(up, {{1, 5, 0}, {1, 2, 0}}, 0.1), AxisRelation::Opposite);
  // The tolerance is an angle in degrees and not a distance: these parallel lines lie one unit
  // apart and differ even at 3.
  EXPECT_EQ(CompareAxes(up, {{2, 0, 0}, {2, 1, 0}}, 3), AxisRelation::Different);

  // The slant is atan(0.035), about 2 degrees, which is outside a tolerance of 0.1 and inside one
  // of 3.
  const Axis twoDegreesOffDown{{1, 0, 0}, {1.035f, -1, 0}};
  EXPECT_EQ(CompareAxes(up, twoDegreesOffDown, 0.1), AxisRelation::Different);
  EXPECT_EQ(CompareAxes(up, twoDegreesOffDown, 3), AxisRelation::Opposite);
}

}  // namespace
}  // namespace loomcast
