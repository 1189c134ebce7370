// Redrawing single objects in the authoring views after an edit.

#pragma once

#include "engine/scene/ids.h"

namespace loomcast {

/// Draws a visible object with the drawing matrix, and marks its screen box stale. A group selects
/// its hierarchy and makes each of its members current in turn. Meshes and lights are left to the
/// render device when one is enabled.
void DrawObjectInViews(ObjectId object);

/// Ends the model build; then, if asked, draws the current object unless it is an unchanged mesh.
void FinishBuildAndRedraw(bool redraw);

/// Draws the current mesh or light, or those in the current group, with or without a render device.
void DrawCurrentSubtree();

/// Erases the first object that shows the current model from the views, and deletes it.
void DeleteCurrentModelObject();

}  // namespace loomcast
