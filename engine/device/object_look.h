// What both devices make of an object: where it stands, which picture it wears and how it is lit.
#pragma once

#include <span>

#include "engine/core/matrix.h"
#include "engine/device/device_mesh.h"
#include "engine/device/render_device.h"
#include "engine/image/image_handle.h"

namespace loomcast {

/// A textured object that is more transparent than this loses its texture and is blended instead.
inline constexpr int kMostTransparentTexture = 128;

/// The nearest and the farthest that is drawn, in target distances from the eye.
inline constexpr double kNearPlane = 0.25;
inline constexpr double kFarPlane = 8.01;

/// From the object's space to view space, as the current camera sees it with its placement, eye and
/// aim: x to the right, y up and z away from the eye, in the world's units. View space is the
/// world mirrored in z, so the matrix turns a face's winding round.
Matrix4 ObjectToViewMatrix(ObjectId object);

/// What a run of materials asks of a device.
struct MaterialSummary {
  bool textured = false;  ///< One of them colours the surface with its picture.
  ImageHandle picture;    ///< That of the first such; it may be empty or gone.
  bool repeats = false;
  bool reflectsSphere = false;
};

/// Without `options.textures` only `reflectsSphere` can be set.
MaterialSummary SummariseMaterials(const ObjectRecord& object, const DeviceOptions& options);
/// The picture of one part of an object that has materials per polygon, or none.
ImageHandle FindPartTexture(const ObjectRecord& object, const PartStyle& style,
                            const DeviceOptions& options);

/// The factor on the object's colour: metal is dark, unless it has something to reflect.
double ColourScale(const ObjectRecord& object, const MaterialSummary& materials);

/// The specular exponent, 0 to 128, for an object's highlight size.
float ShininessExponent(double highlightSize);

bool CullsBackFaces(const ObjectRecord& object, CullingMode mode);

/// Whether the object lights the scene: a visible light, or the ambient object.
bool IsShiningObject(ObjectId object);

/// The picture to draw behind the scene, or null.
ImageBase* VisibleBackgroundPicture(const DeviceOptions& options);

}  // namespace loomcast
