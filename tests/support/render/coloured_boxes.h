// Flat-coloured boxes and their mirror images, which the mirror tests render as the scene that a
// mirror in the plane z = 0 must show.
#pragma once

#include "engine/core/vector.h"
#include "engine/image/pixel.h"
#include "engine/scene/ids.h"

namespace loomcast {

/// An unlit box of one colour, without highlights.
ObjectId AddColouredBox(const Box3& box, Pixel colour);

/// The box mirrored in the plane z = 0.
Box3 MirroredInZ(const Box3& box);

}  // namespace loomcast
