#include "engine/script/playback/easing.h"

#include <gmock/gmock.h>

#include <cmath>

#include "engine/script/motion/motion_chain.h"
#include "tests/support/script/script_fixture.h"

namespace loomcast {
namespace {

/// The share of the way at `t`, by adding up a speed that rises and falls along parabolas.
double IntegratedShare(double easeIn, double easeOut, double t) {
  constexpr int kSteps = 20000;
  const auto distance = [&](double until) {
    double sum = 0;
    for (int i = 0; i < kSteps; ++i) {
      const double time = (i + 0.5) / kSteps * until;
      const double ramp = time < easeIn        ? time / easeIn
                          : time > 1 - easeOut ? (1 - time) / easeOut
                                               : 1;
      sum += ramp * (2 - ramp) * until / kSteps;
    }
    return sum;
  };
  return distance(t) / distance(1);
}

TEST(AccelerateCurve, MatchesTheIntegralOfItsSpeed) {
  const struct {
    float writtenIn, writtenOut;
    double easeIn, easeOut;
  } cases[] = {{50, 50, 0.5, 0.5}, {20, 30, 0.2, 0.3}, {40, 0, 0.4, 0}, {0, 25, 0, 0.25},
               {100, 0, 1, 0},     {0, 100, 0, 1},     {0, 0, 0, 0},    {70, 70, 0.7, 0.3},
               {250, 40, 1, 0},    {-1, -1, 1, 0}};
  for (const auto& c : cases) {
    for (const double t : {0.0, 0.1, 0.25, 0.5, 0.72, 0.9, 1.0}) {
      const double share = IntegratedShare(c.easeIn, c.easeOut, t);
      SCOPED_TRACE(testing::Message() << c.writtenIn << '/' << c.writtenOut << " at " << t);
      EXPECT_NEAR(EvaluateAccelerateCurve({c.writtenIn, c.writtenOut}, t, 8), 8 * share, 1e-6);
      EXPECT_NEAR(EvaluateAccelerateCurve({c.writtenIn, c.writtenOut, true}, t, 3), 1 + 2 * share,
                  1e-6);
    }
  }
}

/// A Hermite segment, evaluated as the Bezier curve that it equals.
double Hermite(double from, double to, double startTangent, double endTangent, double t) {
  double p[] = {from, from + startTangent / 3, to - endTangent / 3, to};
  for (int n = 3; n > 0; --n) {
    for (int i = 0; i < n; ++i) p[i] = std::lerp(p[i], p[i + 1], t);
  }
  return p[0];
}

class SplineEasing : public ScriptTest {
 protected:
  double ValueAt(int interval, double t) const {
    const MotionHandle handle = *std::ranges::next(IntervalsOf(box).begin(), interval);
    return EvaluateCommandValue(NextCommand(handle), t);
  }

  /// Per unit of progress.
  double SlopeAt(int interval, double t) const {
    const auto curve =
        PrepareCommandEasing(NextCommand(*std::ranges::next(IntervalsOf(box).begin(), interval)));
    constexpr double kStep = 1e-6;
    return (EvaluateChannelCurve(*curve, t + kStep, 0) - EvaluateChannelCurve(*curve, t, 0)) /
           kStep;
  }

  ObjectId box = Named("Box", AddBox());
};

TEST_F(SplineEasing, FollowsKochanekBartelsThroughUnevenKeys) {
  ASSERT_TRUE(Animate("Box", {"DURATION 50|MovX|DELTA 10|spline 0.9 0.8 0.7",
                              "DURATION 150|MovX|DELTA -4|spline 0.2 -0.5 0.3",
                              "DURATION 80|MovX|DELTA 7|TENS -0.6|CONT 0.4|BIAS -0.1"}));
  // The keys lie at -10, 0, -4 and 3. Each has the easing of the command that leaves it.
  const double leaving = 0.8 / 2 * (1.3 * 0.5 * 10 + 0.7 * 1.5 * -4) * 2 * 150 / (150 + 50);
  const double arriving = 1.6 / 2 * (0.9 * 0.6 * -4 + 1.1 * 1.4 * 7) * 2 * 150 / (150 + 80);
  for (const double t : {0.0, 0.2, 0.5, 0.85, 1.0}) {
    EXPECT_NEAR(ValueAt(1, t), Hermite(0, -4, leaving, arriving, t), 1e-5);
  }
  EXPECT_NEAR(SlopeAt(0, 0), 0, 1e-3);
  EXPECT_NEAR(SlopeAt(2, 1), 0, 1e-3);
}

TEST_F(SplineEasing, FactorsRunThroughTheirLogarithm) {
  ASSERT_TRUE(Animate("Box", {"SclX|SCALE 200|spline 0 0 0", "SclX|SCALE 800|spline 0 0 0"}));
  // In doublings the keys lie at 0, 1 and 4.
  EXPECT_NEAR(ValueAt(0, 0.3), std::exp2(Hermite(0, 1, 0, 2, 0.3)), 1e-5);
  EXPECT_NEAR(ValueAt(1, 0.6), std::exp2(Hermite(0, 3, 2, 0, 0.6)), 1e-5);
}

TEST_F(SplineEasing, FactorsWithoutALogarithmStayFinite) {
  ASSERT_TRUE(Animate("Box", {"SclX|SCALE -100|spline 0 0 0", "SclX|SCALE 200|spline 0 0 0",
                              "SclX|SCALE 0|spline 0 0 0"}));
  EXPECT_NEAR(ValueAt(0, 0.25), Hermite(1, -1, 0, 0, 0.25), 1e-6);
  EXPECT_NEAR(ValueAt(1, 0.5), std::sqrt(2), 1e-6);
  EXPECT_EQ(ValueAt(2, 1), 0);
}

TEST_F(SplineEasing, TakesUpTheSpeedOfAcceleratingNeighbours) {
  // The spline takes up the last command of its channel before it and the first after it, each over
  // its own frame at the key: 30 frames to an interval of 100, a frame and a half to one of 5.
  ASSERT_TRUE(Animate(
      "Box", {"DURATION 5|MovX|DELTA 50|accelerate 30 10|MovX|DELTA 6", "MovX|DELTA 1|spline 0 0 0",
              "MovX|DELTA 90|accelerate 20 60|MovX|DELTA 40"}));
  const double before = 1.5 * 6 * (1 - IntegratedShare(0.3, 0.1, 1 - 1 / 1.5));
  EXPECT_NEAR(SlopeAt(1, 0), before, 1e-3);
  EXPECT_NEAR(SlopeAt(1, 1), 30 * 90 * IntegratedShare(0.2, 0.6, 1.0 / 30), 1e-3);
}

TEST_F(SplineEasing, TurnsFlowOnOnlyAboutTheSameLine) {
  const auto turn = [](std::string to, std::string angle) {
    return "Rotate|POINT1 0 0 0|POINT2 " + to + "|ANGLE " + angle + "|spline 0 0 0";
  };
  ASSERT_TRUE(Animate("Box", {turn("0 1 0", "40"), turn("0 -1 0", "-20"),
                              turn("0.176327 1 0", "90")}));  // Ten degrees off the line.
  EXPECT_NEAR(SlopeAt(0, 1), 30, 1e-3);
  EXPECT_NEAR(SlopeAt(1, 0), -30, 1e-3);
  EXPECT_NEAR(SlopeAt(1, 1), 0, 1e-3);
  EXPECT_NEAR(SlopeAt(2, 0), 45, 1e-3);
}

}  // namespace
}  // namespace loomcast
