// What the authoring views look through: the three turns of the current camera, or a spot light.

#pragma once

#include "engine/scene/camera/camera.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/ids.h"

namespace loomcast {

/// Turns the current camera about its target. The caller keeps `ViewState::orthoView`. False for an
/// unknown view, which as `to` leaves the camera in the front view.
bool SwitchOrthoView(OrthoView from, OrthoView to);

/// Turns a camera that need not be in the scene. Here the top view, like the side view, is a turn
/// about the vertical. False, with nothing changed, when `to` is unknown and `from` is neither the
/// front nor the top view.
bool SwitchOrthoViewOfCamera(CameraRecord& camera, OrthoView from, OrthoView to);

/// Puts the light camera at the light, aimed along it and wide enough for its cone, and makes it
/// current. The light's object becomes the current object. False, with the view as it was, when the
/// object has no light or no camera can be had.
bool ViewThroughSpotlight(ObjectId lightObject);

/// Follows the light, while the front view looks through one.
void ViewThroughSpotlightIfNeeded();

/// Outlines the cone of the spot light that the view looks through, if it does.
void DrawSpotlightCone();

}  // namespace loomcast
