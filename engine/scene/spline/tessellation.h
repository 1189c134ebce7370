// Computing a model's vertices from its object's spline shape.
//
// The model must have been laid out for the shape: the vertices of the curve or grid, row by row,
// then one ring for each cap; two triangles for each cell of the grid, then one polygon for each
// cap. Tessellation adds nothing, and leaves out what the model has no room for.

#pragma once

#include "engine/scene/ids.h"

namespace loomcast {

enum class PixelSnap {
  Off,
  On,  ///< Moves each vertex onto the nearest pixel, as the drawing matrix shows it.
};

/// Moves the vertices, drops the caps that are no longer flat, and updates the bounds of shape and
/// model. An open curve stops one step short of its end. False, with nothing changed, when the
/// shape does not drive a model.
bool TessellateSplineShape(ShapeId shape, PixelSnap snap = PixelSnap::Off);

/// Whether the model's vertices `first` to `last`, as a polygon, have an area and lie in one plane.
bool IsVertexRingPlanar(ModelId model, int first, int last);

}  // namespace loomcast
