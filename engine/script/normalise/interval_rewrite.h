// The second pass of normalisation: finding fewer commands that end in the same pose.
#pragma once

#include "engine/script/normalise/written_commands.h"

namespace loomcast {

/// The commands that lead from `start` to the view of `written.end`.
///
/// `start` is where the rewritten intervals so far have led. It looks like `written.start` but need
/// not equal it: what a revolve has slid along its axis, a camera makes up for with its eye.
[[nodiscard]] MotionCommands RewriteInterval(const Rehearsal& rehearsal,
                                             const WrittenInterval& written,
                                             const ObjectState& start);

}  // namespace loomcast
