/*
 * Normalising rewrites a script so that commands of the same kind within an interval are merged,
 * and these tests check that playback still looks as written. Random scripts are first interpreted
 * command by command, then posed at the end of each interval and compared. Fixed examples cover
 * what the ends cannot show: the merged values, whole revolutions and frames visited in any order.
 * The final test makes allocations fail and checks that the live scene stays as it was.
 */
#include "engine/script/normalise/normalisation.h"

#include <gmock/gmock.h>

#include <numeric>
#include <random>

#include "engine/scene/camera/camera_motion.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/scene.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/script/edit/recording.h"
#include "engine/script/motion/motion_chain.h"
#include "engine/script/playback/executor.h"
#include "engine/script/state/snapshots.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/core/matchers.h"
#include "tests/support/script/script_fixture.h"

namespace loomcast {
namespace {

using enum MotionCommandCode;

std::string TurnText(std::string name, std::string from, std::string to, int angle) {
  // The text ends with a bar, so another command can follow directly: an angle of 90 gives
  // "Rot|POINT1 0 0 0|POINT2 0 1 0|ANGLE 90|".
  return name + "|POINT1 " + from + "|POINT2 " + to + "|ANGLE " + std::to_string(angle) + "|";
}

/// Writes commands with random values. Turns often share a line, so that they can be merged.
class RandomScript {
 public:
  explicit RandomScript(unsigned seed) : random_(seed) {}

  std::vector<std::string> Intervals(int count, const std::vector<std::string>& names) {
    std::vector<std::string> intervals(count);
    for (std::string& body : intervals) {
      for (int n = Between(0, 6); n > 0; --n) body += Command(names[Between(0, names.size() - 1)]);
    }
    return intervals;
  }

 private:
  // Both ends are included: -2 to 2 takes the remainder by 5. The high end must not be below the
  // low one, so the list of names must not be empty, or the divisor would be 0.
  int Between(int low, int high) { return low + static_cast<int>(random_() % (high - low + 1)); }
  std::string Number(int low, int high) { return std::to_string(Between(low, high)); }
  std::string Point() { return Number(-9, 9) + ' ' + Number(-9, 9) + ' ' + Number(-9, 9); }

  std::string Command(const std::string& name) {
    const std::string easing = Between(0, 1) ? "spline 0 0 0|" : "";
    switch (TraitsOf(FindMotionCommand(name)).valueClass) {
      case ValueClass::Angle: {
        // One turn in four runs the last line backwards, one repeats it as it was, and the other
        // two draw a new line.
        const int reuse = Between(0, 3);
        if (reuse == 0) std::swap(from_, to_);
        if (reuse > 1) from_ = Point(), to_ = Point();
        // Three in four angles are arbitrary and may pass a full circle. The rest are quarter
        // turns from -180 to 180, zero included, where merged turns can cancel out or lose a clear
        // axis.
        const int angle = Between(0, 3) ? Between(-400, 400) : Between(-2, 2) * 90;
        return TurnText(name, from_, to_, angle) + easing;
      }
      case ValueClass::Factor:
        return name + "|SCALE " + Number(70, 140) + '|' + easing;
      case ValueClass::Delta:
        return name + "|DELTA " + Number(-30, 30) + '|' + easing;
      default:
        return name + '|';
    }
  }

  std::mt19937 random_;
  std::string from_ = "0 0 0";
  std::string to_ = "0 1 0";
};

/// What can be seen of an object's state.
struct Look {
  Matrix4 matrix;
  Matrix4 view;
  SceneColour colour;
  Vec3 shineRoughnessLens;
  bool visible;

  explicit Look(ObjectId object) : view(GetViewMatrix()) {
    const ObjectRecord& record = GetSceneObject(object);
    matrix = record.matrix;
    colour = record.colour;
    // The lens belongs to the current camera and not to the object. The three numbers share a
    // vector so that one matcher can compare them.
    shineRoughnessLens = {record.highlightStrength, record.highlightSize, CurrentCamera().lens};
    visible = record.IsVisible();
  }
};

void ExpectAlike(const Look& actual, const Look& expected, double tolerance) {
  EXPECT_THAT(actual.matrix, IsNear(expected.matrix, tolerance));
  EXPECT_THAT(actual.view, IsNear(expected.view, tolerance));
  // Colour and visibility must match exactly; the tolerance applies to the two matrices alone.
  EXPECT_EQ(actual.colour, expected.colour);
  EXPECT_THAT(actual.shineRoughnessLens, IsNear(expected.shineRoughnessLens));
  EXPECT_EQ(actual.visible, expected.visible);
}

std::vector<MotionCommands> WholeScript(ObjectId object) {
  std::vector<MotionCommands> script;
  for (const MotionHandle interval : IntervalsOf(object)) script.push_back(ReadCommands(interval));
  return script;
}

class Normalisation : public ScriptTest {
 protected:
  Normalisation() {
    // The box is already made when this body runs, since members come first. It gets a turned
    // matrix, a pivot off the origin and a tilted view, because mistakes in the order of matrices
    // or in the pivot can stay hidden when everything is at rest.
    GetSceneObject(box).matrix = Matrix4::Translation({3, -4, 5}) * Matrix4::RotationY(30);
    GetSceneObject(box).pivot = {1, 2, -1};
    GetSceneObject(box).colour = {200, 30, 120, 10};
    RotateViewAboutMappedAxis(20, {1, 0, 0}, {2, 3, 1});
    RotateCameraAimAboutLine(10, {}, {1, 1, 0});
  }

  /// The look at the end of each interval, by applying the commands just as they were read.
  static std::vector<Look> InterpretNaively(ObjectId object) {
    // The state is put back at the end, so that the poses compared with these looks begin from the
    // same place.
    const ObjectState start = ReadObjectState(object);
    const PosingScope posing(object);
    std::vector<Look> looks;
    for (const MotionCommands& commands : WholeScript(object)) {
      for (const MotionCommand& command : commands) {
        ApplyChannelCommand(object, command, command.value);
      }
      looks.emplace_back(object);
    }
    WriteObjectState(object, start);
    return looks;
  }

  static void CheckRandomScripts(std::string name, int version, std::vector<std::string> names) {
    constexpr int kIntervals = 6;
    const ObjectId object = FindObjectByName(name);
    for (unsigned seed = 0; seed < 150 && !HasFailure(); ++seed) {
      const std::string text = "ScriptVersion " + std::to_string(version) + '\n' +
                               ObjectBlock(name, RandomScript(seed).Intervals(kIntervals, names));
      SCOPED_TRACE(text);
      ASSERT_TRUE(ReadScriptText(text));
      // This has to happen before the first pose, because posing normalises the script and the
      // commands as read are then gone.
      const std::vector<Look> expected = InterpretNaively(object);

      for (int i = 0; i < kIntervals; ++i) {
        // Interval i ends at frame 30 * (i + 1), so six intervals are checked at frames 30 to 180.
        // Easing does not matter there, which is why the plain interpretation can ignore it.
        PoseAt(30 * (i + 1));
        ExpectAlike(Look(object), expected[i], 0.02);
      }

      const std::vector<MotionCommands> once = WholeScript(object);
      // Normalising a script that is already normal must change nothing, or scripts would drift
      // with each edit.
      MarkScriptStale(object);
      NormalizeAllScripts();
      EXPECT_EQ(WholeScript(object), once);
      // The object returns to its start before the next seed's script is read over it.
      PoseAt(0);
    }
  }

  ObjectId box = Named("Box", AddBox());
};

TEST_F(Normalisation, RigidMotionsEndEachIntervalAsWritten) {
  // Rot is listed twice to be drawn twice as often, two times in eight, which makes turns that can
  // merge more likely.
  CheckRandomScripts("Box", 7, {"Rot", "Rot", "MovX", "MovZ", "ColR", "ColG", "HShn", "HRgh"});
  // The box still holds the script of the last seed that ran.
  for (const MotionCommands& commands : WholeScript(box)) {
    EXPECT_LE(std::ranges::count(commands, Rotate, &MotionCommand::code), 1);
  }
}

TEST_F(Normalisation, TurnsAmongScalingsEndEachIntervalAsWritten) {
  CheckRandomScripts("Box", 7, {"Rot", "Rot", "MovY", "SclX", "SclY", "ScSX", "ScSZ", "Hide"});
}

TEST_F(Normalisation, CameraMovesOfEveryVersionEndEachIntervalAsWritten) {
  for (const int version : {3, 4, 7}) {
    CheckRandomScripts("Camera", version,
                       {"Rev", "Rev Axis", "Pan", "Tilt", "TrkX", "Doly", "Zoom", "Prsp"});
  }
}

TEST_F(Normalisation, FramesLookTheSameInAnyOrder) {
  RandomScript script(1);
  ASSERT_TRUE(ReadScriptText(
      "ScriptVersion 7\n" +
      ObjectBlock("Camera", script.Intervals(8, {"Rev", "Pan", "TrkY", "Zoom", "Prsp"})) +
      ObjectBlock("Box",
                  script.Intervals(8, {"Rot", "MovX", "SclY", "ScSX", "ColB", "Hide", "Show"}))));
  // Eight intervals cover 240 frames, so the last few lie beyond the end of the script.
  std::vector<int> frames(250);
  std::iota(frames.begin(), frames.end(), 0);
  std::vector<Look> ascending;
  for (const int frame : frames) {
    PoseAt(frame);
    ascending.emplace_back(box);
  }

  std::ranges::reverse(frames);
  // The first pass runs backwards and the second in shuffled order. The tolerance of 0 allows no
  // error to build up from one pose to the next.
  for (int pass = 0; pass < 2; ++pass) {
    for (const int frame : frames) {
      PoseAt(frame);
      ExpectAlike(Look(box), ascending[frame], 0);
    }
    std::ranges::shuffle(frames, std::mt19937(pass));
  }
}

TEST_F(Normalisation, LeavesOneCommandForEachChannel) {
  ASSERT_TRUE(Animate(
      "Box", {TurnText("Rot", "0 0 0", "0 -1 0", 30) + "MovX|DELTA 1|" +
                  TurnText("Rot", "0 2 0", "0 5 0", 50) +
                  "SclX|SCALE 50|MovX|DELTA 2|SclX|SCALE 300|ColR|DELTA 100",
              TurnText("Rot", "0 0 0", "1 0 0", 90) + TurnText("Rot", "0 0 0", "0 1 0", 90),
              TurnText("Rot", "0 0 0", "0 0 1", 180) + TurnText("Rot", "1 0 0", "1 0 1", 180),
              TurnText("Rot", "0 0 0", "1 0 0", 3) + TurnText("Rot", "0 0 0", "0 1 0", 4)}));
  NormalizeAllScripts();
  const auto is = [](MotionCommandCode code, float value) {
    return testing::AllOf(testing::Field(&MotionCommand::code, code),
                          testing::Field(&MotionCommand::value, testing::FloatNear(value, 0.01f)));
  };
  using testing::ElementsAre;
  // The first axis points down, so its 30 degrees count as -30 on the same line, and with 50 they
  // make 20. The moves add up to 3 and the scales multiply, 0.5 * 3 = 1.5. Red starts at 200 and
  // stops at 255, so only 55 of the 100 remains.
  EXPECT_THAT(CommandsAt(box, 0),
              ElementsAre(is(Rotate, 20), is(MoveX, 3), is(StretchX, 1.5), is(Red, 55)));
  // Quarter turns about two perpendicular axes make one turn of 120 degrees about a diagonal.
  EXPECT_THAT(CommandsAt(box, 1), ElementsAre(is(Rotate, 120)));
  // Two half turns about parallel lines cancel as a rotation and leave a shift of twice the
  // distance between the lines, so no turn may remain.
  EXPECT_THAT(CommandsAt(box, 2),
              testing::Each(testing::Field(&MotionCommand::code, testing::Ne(Rotate))));
  // Small turns about perpendicular axes add almost like vectors: the root of 9 + 16 is 5.
  EXPECT_THAT(CommandsAt(box, 3), ElementsAre(is(Rotate, 5)));
}

TEST_F(Normalisation, WholeRevolutionsSurvive) {
  const Matrix4 start = GetSceneObject(box).matrix;
  const Matrix4 view = GetViewMatrix();
  const auto turns = [](std::string name) {
    // With steady easing the angle is proportional to the frame, so the degrees can be worked out
    // by hand.
    const std::string steady = "accelerate 0 0|";
    return std::vector{
        TurnText(name, "0 0 0", "0 1 0", 360) + steady,
        TurnText(name, "0 0 0", "0 1 0", 360) + steady + TurnText(name, "0 3 0", "0 2 0", -360)};
  };
  ASSERT_TRUE(ReadScriptText("ScriptVersion 7\n" + ObjectBlock("Box", turns("Rot")) +
                             ObjectBlock("Camera", turns("Rev"))));
  // A full circle ends where it began, so only frames inside an interval show whether it was kept.
  // The second interval turns 720 degrees, because -360 about a line pointing down equals 360
  // about one pointing up. Frame 55 is 25 frames in, and 720 * 25 / 30 = 600.
  for (const auto& [frame, degrees] : {std::pair{10, 120}, {15, 180}, {35, 120}, {55, 600}}) {
    PoseAt(frame);
    EXPECT_THAT(GetSceneObject(box).matrix, IsNear(start * Matrix4::RotationY(degrees))) << frame;
    EXPECT_THAT(GetViewMatrix(), IsNear(view * Matrix4::RotationY(-degrees), 1e-3)) << frame;
  }
}

TEST_F(Normalisation, LeavesTheLiveSceneAloneEvenWhenItFails) {
  const ObjectId second = Named("Second", AllocateCameraSlot(CameraName::None));
  const ObjectId selected = AddBox();
  GetSceneObject(box).pivot = {};
  const std::string text =
      ObjectBlock("Box", {"SclX|SCALE 50|Hide|MovX|DELTA 1|MovX|DELTA 1"}) +
      ObjectBlock("Second", {TurnText("Rev", "0 0 0", "1 1 0", 40) + "Prsp|DELTA 20"});

  const auto describeScene = [&] {
    std::vector states = {ReadObjectState(box), ReadObjectState(second)};
    // A successful run clears this flag, so it is removed from the copies and checked by itself
    // below.
    for (ObjectState& state : states) state.record.flags.Clear(ObjectFlag::ScriptStale);
    return std::tuple(states, Cameras(), GetViewState(), CurrentObject(),
                      Selection().SaveSnapshot(), GetSceneStatus().modified);
  };
  decltype(describeScene()) before;
  const int failures = FailEachAllocation(
      [&] {
        ASSERT_TRUE(ReadScriptText(text));
        while (MotionRecordsInUse() < 2048) ASSERT_TRUE(AllocMotionRecord());
        SelectAndMakeCurrent(selected);
        GetSceneStatus().modified = false;
        before = describeScene();
      },
      [] {
        NormalizeAllScripts();
        return true;
      },
      [&](bool) {
        EXPECT_TRUE(describeScene() == before);
        // The script stays marked after a failure, so a later call will try again.
        EXPECT_TRUE(GetSceneObject(box).flags.Has(ObjectFlag::ScriptStale));
      });
  EXPECT_GT(failures, 0);
  // The last attempt succeeded, and even then the selection, the cameras and the modified mark are
  // as they were.
  EXPECT_TRUE(describeScene() == before);
  EXPECT_FALSE(GetSceneObject(box).flags.Has(ObjectFlag::ScriptStale));
}

}  // namespace
}  // namespace loomcast
