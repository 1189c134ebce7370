/*
 * Checks how abort requests and memory shortage reach the process-wide stop flag, which each test
 * leaves cleared for the next.
 */
#include <gmock/gmock.h>

#include "engine/core/host.h"
#include "engine/core/stop_flag.h"

namespace loomcast {
namespace {

TEST(AbortPolls, TheNthPollRaisesTheStopFlagOnceAndOnlyWhileTheInjectionLives) {
  EngineStopFlag::Clear();
  {
    ScopedAbortAtPoll abort(3);
    EXPECT_FALSE(PollAbortRequest());
    EXPECT_FALSE(PollAbortRequest());
    EXPECT_TRUE(PollAbortRequest());
    EXPECT_TRUE(abort.HasAborted());
    // A raised flag alone makes a poll return true, so it has to be cleared to show that the
    // injection is spent.
    EngineStopFlag::Clear();
    EXPECT_FALSE(PollAbortRequest());  // the injection fires once
  }
  EXPECT_FALSE(PollAbortRequest());
  EngineStopFlag::Raise();
  EXPECT_TRUE(PollAbortRequest());
  EngineStopFlag::Clear();
}

TEST(OutOfMemory, RaisesTheStopFlagWhenNoHostAnswers) {
  Host* const previous = SetHost(nullptr);
  EXPECT_EQ(AskHost(HostQuestionCode::OutOfMemory), std::nullopt);
  ReportOutOfMemory();
  EXPECT_TRUE(EngineStopFlag::IsRaised());
  EngineStopFlag::Clear();
  // Puts back the host that was installed before, as later tests share it.
  SetHost(previous);
}

}  // namespace
}  // namespace loomcast
