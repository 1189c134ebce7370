// The screen boxes that picking tests: each object's bounds as the view that picks are in sees it,
// in its record.
//
// Boxes are in screen pixels, y up, and include all four edges. A box stays valid until the
// selection set marks it stale; the owner of the view marks them all stale when the camera or the
// viewport changes.
#pragma once

#include "engine/core/pixel_rect.h"
#include "engine/scene/ids.h"

namespace loomcast {

/// The smallest box of a mesh, each way, in pixels.
inline constexpr int kMinMeshBoxSize = 6;

/// Refreshes the object's box when stale, and a stale group's members first. Meshes give the box
/// of their projected vertices, grown to the least size; lights that of their icon, or all zero
/// while light icons are hidden; groups the union of their members' boxes that are not all zero;
/// everything else all zero.
const PixelRect& RefreshScreenBox(ObjectId object);

/// The depth by which hits are ordered, nearest first. See `ObjectsUnderPoint`.
float ObjectDepth(ObjectId object);

}  // namespace loomcast
