// Texture coordinates that follow the view: for a material laid over an object as the camera sees
// it (texture kind `ScreenProjected`, or a flat mirror's rendered picture), each corner's
// coordinates are where its vertex lands on the screen, measured in the rectangle of the picture.
//
// The object renderer calls these for every object it renders, before its polygons are set up,
// so the coordinates in the scene's texture coordinate records always follow the current view.
// Screen positions are the frame's whole pixels with y up (line 0 at the bottom), as the polygon
// pipeline projects the vertices; v = 0 is therefore the picture's bottom row.
#pragma once

#include <cstdint>

#include "engine/core/matrix.h"
#include "engine/core/vector.h"
#include "engine/scene/ids.h"
#include "engine/shading/frame_state.h"
#include "engine/shading/texture/picture_window.h"

namespace loomcast {

struct MaterialRecord;

/// How the object renderer takes the object's points to the screen.
struct ObjectScreenProjection {
  /// Object space to the scaled clip space of the frame's projection window.
  Matrix4 objectClip;
  ScreenMapping screen;
  bool perspective = true;

  /// The screen position of a point in object space, in whole pixels.
  Vec2d ToScreen(Vec3 point) const;
};

/// The screen rectangle over which a projected picture spans texture coordinates 0 to 1.
struct ProjectionRectangle {
  double originX = 0;
  double originY = 0;
  double width = 0;
  double height = 0;

  /// (u, v) of a screen point, 0 to 1 across the rectangle.
  Vec2d Coordinates(Vec2d screen) const;
};

/// Writes the projected coordinates of the object's screen-projected materials. Objects whose
/// materials have none, and records that cannot be read, are left alone.
void ProjectObjectTextures(ScanlineFrame& frame, ObjectId object,
                           const ObjectScreenProjection& projection);

/// While a frame renders into a picture at that picture's size: the coordinates of the flat
/// mirrors, taken into the texture window of the mirror's picture.
void ProjectObjectTexturesInWindow(ScanlineFrame& frame, ObjectId object,
                                   const ObjectScreenProjection& projection);

}  // namespace loomcast
