// The first pass of normalisation: playing an interval as it was written.
#pragma once

#include "engine/script/normalise/rehearsal.h"

namespace loomcast {

struct WrittenInterval {
  ObjectState start;
  ObjectState end;
  /// Those that the object can take, each in its present-day form and within its channel's range.
  /// An old track is left at 0: where it went shows in `end`.
  MotionCommands commands;
};

[[nodiscard]] WrittenInterval PlayAsWritten(const Rehearsal& rehearsal, const ObjectState& start,
                                            const MotionCommands& commands);

}  // namespace loomcast
