/*
 * Raises the stop flag when memory runs out, or when the countdown of a live `ScopedAbortAtPoll`
 * reaches zero.
 */
#include "engine/core/stop_flag.h"

#include "engine/core/host.h"

namespace loomcast {

void ReportOutOfMemory() {
  AskHost(HostQuestionCode::OutOfMemory);
  EngineStopFlag::Raise();
}

bool PollAbortRequest() {
  ScopedAbortAtPoll* injection = ScopedAbortAtPoll::active_;
  // Testing `HasAborted` first stops the countdown at zero, so one injection raises the flag only
  // once.
  if (injection && !injection->HasAborted() && --injection->remaining_ == 0)
    EngineStopFlag::Raise();
  return EngineStopFlag::IsRaised();
}

ScopedAbortAtPoll::ScopedAbortAtPoll(int nth) : remaining_(nth) { active_ = this; }

ScopedAbortAtPoll::~ScopedAbortAtPoll() { active_ = nullptr; }

}  // namespace loomcast
