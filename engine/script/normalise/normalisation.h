// Rewriting a script, as read or freely edited, into the form that playback needs:
//
//  - one command for each channel of an interval, with colours and highlights kept in range;
//  - one turn for each interval, and moves for what it leaves over;
//  - the camera commands of old scripts as Revolve and tracks.
//
// Every interval still ends in the pose that it was written to reach, and the last pose becomes the
// object's final snapshot. The live scene stays as it is.
#pragma once

#include "engine/scene/ids.h"

namespace loomcast {

/// Commits a pending edit of the object's mesh, and then normalises its script if that is stale. It
/// stays stale when memory is short.
void NormalizeObjectScript(ObjectId object);

void NormalizeAllScripts();

}  // namespace loomcast
