// Posing the scene at a frame of its script.
//
// A pose is rebuilt from the initial or the final snapshot, whichever is nearer, so frames may be
// asked for in any order. Frame 0 is the initial state; `range.frames` shows the script complete.
// The last object posed stays the current one.
#pragma once

#include "engine/scene/ids.h"
#include "engine/script/playback/timing.h"

namespace loomcast {

enum class Redraw { No, AllViews };

/// Poses every object, in the order of their handles. Does nothing while no script is active.
void EvaluateAllObjects(int frame, PlaybackRange range, Redraw redraw = Redraw::No);

/// Poses the object's descendants, children before their parents, and then the object.
void EvaluateSubtreeAtFrame(ObjectId object, int frame, PlaybackRange range);

/// Objects that have nothing to play are skipped. False when the script or snapshot is missing.
bool EvaluateObjectAtFrame(ObjectId object, int frame, PlaybackRange range);

}  // namespace loomcast
