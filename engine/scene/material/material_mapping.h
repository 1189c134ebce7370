// Setting up how a material's picture is laid on, and the blank pictures that reflections are
// rendered into.

#pragma once

#include "engine/image/image_handle.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/material/material_record.h"

namespace loomcast {

/// Records the camera as the projector of a planar or explicit texture. A material of any other
/// texture kind gets the identity.
void ComputeTextureProjectionMatrix(const CameraRecord& camera, MaterialRecord& material);

/// Sets the material's `amount`.
void SetPercentFixed14(MaterialRecord& material, double percent);

/// Registers a blank picture of a new name, marked as made for a material and sized as below. It
/// also serves as the placeholder for a picture that a scene file lacks.
[[nodiscard]] ImageHandle CreateEnvironmentPicture();

/// Gives a bitmap the shape of the viewport, with a shorter side of at most 16 pixels. A change of
/// size leaves it blank.
void SizeEnvironmentPictureToView(ImageHandle picture);

/// A picture made for a material that no mirror or rendered environment in use shows any more
/// stops being one: its mark goes, and it counts as released, needing no refresh before a save.
void ReleasePictureIfUnused(ImageHandle picture);

}  // namespace loomcast
