/*
 * Checks how the durations in a script become frames. At scale 1 a duration of 100 is one second
 * or 30 frames, and the frame count is one higher because frame 0 is included. SetSceneDuration
 * adjusts the scale to a wanted number of seconds, while SeekObjectInterval leaves an interval's
 * place in frames in the object. FitGroupScripts, in contrast, changes the intervals themselves.
 */
#include "engine/script/playback/timing.h"

#include <gmock/gmock.h>

#include "engine/script/edit/script_fitting.h"
#include "engine/script/motion/motion_chain.h"
#include "engine/script/state/script_state.h"
#include "tests/support/script/script_fixture.h"

namespace loomcast {
namespace {

using testing::ElementsAre;

class Timing : public ScriptTest {
 protected:
  // The seek writes both fields into the object, so they have to be read after it.
  std::pair<int, int> LengthAndEndAt(int frame, PlaybackRange range) const {
    SeekObjectInterval(box, frame, range);
    return {GetSceneObject(box).intervalLength, GetSceneObject(box).intervalEndFrame};
  }

  static std::vector<float> Durations(ObjectId object) {
    std::vector<float> durations;
    for (const MotionHandle interval : IntervalsOf(object)) {
      durations.push_back(GetMotionRecord(interval).value);
    }
    return durations;
  }

  ObjectId box = Named("Box", AddBox());
  ObjectId other = Named("Other", AddBox());
};

TEST_F(Timing, TheSceneLastsAsLongAsItsLongestScript) {
  EXPECT_FALSE(SceneLengthInFrames());
  ASSERT_TRUE(ReadScriptText(ObjectBlock("Box", {"", "DURATION 50"}) +
                             ObjectBlock("Other", {"FRAMES 12"})));
  EXPECT_EQ(SceneLengthInFrames()->duration, 150);
  EXPECT_EQ(SceneLengthInFrames()->frameCount, 46);
  EXPECT_EQ(ObjectLengthInFrames(other).frames, 12);

  // 2.01 seconds are 60.3 frames, which become 60, or 2.0 seconds. The script lasts 1.5 seconds at
  // scale 1, so the scale is 2.0 / 1.5.
  SetSceneDuration(2.01f);
  EXPECT_DOUBLE_EQ(TimeScale(), 2.0 / 150 * 100);
  EXPECT_EQ(SceneLengthInFrames()->Range().frames, 60);

  ASSERT_TRUE(ReadScriptText(ObjectBlock("Box", {}) + ObjectBlock("Other", {})));
  EXPECT_EQ(SceneLengthInFrames()->duration, 0);
  SetSceneDuration(2);
  EXPECT_EQ(TimeScale(), 1) << "scripts without intervals keep their pace";
}

TEST_F(Timing, IntervalsFillTheFramesExactly) {
  ASSERT_TRUE(Animate("Box", {"DURATION 1", "DURATION 1", "DURATION 1"}));
  using Cursor = std::pair<int, int>;
  // Three equal durations, 3 in total, share 10 frames. The ends 3.33, 6.67 and 10 round to 3, 7
  // and 10, so the lengths 3, 4 and 3 add up exactly. A boundary frame belongs to the interval
  // that ends there, and frame 0 to none.
  EXPECT_EQ(LengthAndEndAt(3, {3, 10}), Cursor(3, 3));
  EXPECT_EQ(LengthAndEndAt(4, {3, 10}), Cursor(4, 7));
  EXPECT_EQ(LengthAndEndAt(10, {3, 10}), Cursor(3, 10));
  EXPECT_EQ(LengthAndEndAt(11, {3, 10}), Cursor(0, 10));
  EXPECT_EQ(LengthAndEndAt(0, {3, 10}), Cursor(0, 0));
  EXPECT_EQ(GetSceneObject(box).currentInterval, kNoMotionRecord);
}

TEST_F(Timing, AbsurdDurationsGiveSaneFrames) {
  ASSERT_TRUE(Animate("Box", {"DURATION -5", "FRAMES 0", "DURATION 99999999999"}));
  // The -5 and the 0 fall back to 100, and the huge value is cut to 2147483648, the float nearest
  // to INT32_MAX. The fourth entry is the open interval at the end.
  EXPECT_THAT(Durations(box), ElementsAre(100, 100, 2147483648.f, 100));
  EXPECT_EQ(LengthAndEndAt(5, {0, 60}), std::pair(0, 0));
  EXPECT_EQ(LengthAndEndAt(INT32_MAX, {1, INT32_MAX}).second, INT32_MAX);

  Script().timeScale = 1e30;
  EXPECT_EQ(SceneLengthInFrames()->frameCount, INT32_MAX);
  for (const float seconds : {0.f, -3.f, std::nanf("")}) {
    SetSceneDuration(seconds);
    EXPECT_EQ(TimeScale(), 0.0001);
  }
}

TEST_F(Timing, FittingChangesOnlyTheIdleEndOfEachScript) {
  const ObjectId cut = Named("Cut", AddBox());
  const ObjectId group = AddGroup({box, other, cut});
  ASSERT_TRUE(ReadScriptText(ObjectBlock("Box", {"DURATION 250|Show"}) +
                             ObjectBlock("Other", {"DURATION 80|Show"}) +
                             "OBJECT \"Cut\"\nKEYFRAME\nINTERVAL\nShow\nENDINTERVAL\nENDOBJECT\n"));
  FreeObjectScript(group);

  ASSERT_TRUE(FitGroupScripts(group));
  // The longest script sets the length of 250. Other gets 250 - 80 = 170 at its end, Cut gets 150,
  // and the group, whose script was freed, gets a single new interval.
  EXPECT_THAT(Durations(group), ElementsAre(250));
  EXPECT_THAT(Durations(box), ElementsAre(250));
  EXPECT_THAT(Durations(other), ElementsAre(80, 170));
  EXPECT_THAT(Durations(cut), ElementsAre(100, 150));
}

}  // namespace
}  // namespace loomcast
