// Bringing the views up to date around an edit. The camera and the viewport are left as found.

#pragma once

namespace loomcast {

/// Other values are accepted and draw nothing.
enum class UpdateCode {
  Object = 4,
  ObjectAppearance = 17,
  ObjectGeometry = 18,  ///< These three draw the current object and outline its descendants.
  Subtree = 19,         ///< Draws the current mesh or light, or those in the current group.
};

/// Draws into the software views, with the camera as it stands.
void RedrawForUpdate(UpdateCode code);

/// Erases the current object and its subtree from the software views, as seen from the front. Does
/// nothing to a render device.
void RefreshViewsAfterEdit();

enum class DeviceData { Keep, Rebuild };

/// Draws the current object as seen from the front: on the render device, or with its subtree in
/// the software views when no device is enabled.
void RefreshObjectAfterEdit(DeviceData data);

}  // namespace loomcast
