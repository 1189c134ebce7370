// Bringing reflective materials up to date before a full-quality frame: environment spheres get
// reflection coordinates on the objects that carry them; rendered environments get their panorama,
// rendered from the centre of the object that owns them, and coordinates into it; flat mirrors get
// their reflection rendered.
//
// Each pass renders through the nested-frame interface from a `View` of its own. Nothing of the
// camera or the viewport changes; objects hidden for a pass are shown again and the render
// passes' switches are put back on every exit, failures and aborts included.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/image/bitmap.h"
#include "engine/render/render_to_picture.h"
#include "engine/scene/ids.h"
#include "engine/scene/material/material_record.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

struct ReflectiveMaterialCounts {
  int spheres = 0;   ///< Environment spheres of a given picture.
  int rendered = 0;  ///< Flat mirrors and rendered environments, counted when the scene has them.
};

/// Whether the next preparation handles the material: it is in use and reflective, its owner is
/// in use, and the scene's settings let its kind take part.
bool TakesPartInReflections(const MaterialRecord& material);

/// Stamps every reflective material with its own index and pairs the environment spheres with the
/// rendered reflections of their owners: a sphere over whole models with a reflection that lies
/// over the owner alike, or the sphere among the layers of the reflection's first face when the
/// owner says that it uses a sphere map. A paired sphere is prepared with its reflection, which
/// renders over the sphere's picture unless both have the same one. Counts the spheres prepared
/// on their own and, when the scene's reflections are on, the rendered reflections.
ReflectiveMaterialCounts PairAndCountReflectiveMaterials();

/// The rectangle of a rendered environment's panorama inside `viewport`: `amount` (14 fraction
/// bits) of its width, half as high, or as high as the viewport and twice as wide when that does
/// not fit; centred.
LineRect PanoramaRectangle(const LineRect& viewport, uint16_t amount);

/// Writes the reflection coordinates of the material's layers on `object`'s model, as seen from
/// the current camera: u the longitude and v the latitude in the panorama, 16.16 fractions of a
/// turn and of half a turn; a polygon across the seam has its small u raised by one and bit 31
/// set. False when an abort was requested, and the model is then as it was.
[[nodiscard]] bool ComputeReflectionTexCoords(MaterialId material, ObjectId object);

/// Renders a reflection pass's `view` through the host's environment descriptor, `size` large,
/// into the descriptor's file or, when the host names none, into `picture`: over the background
/// picture when `material` is paired with an environment sphere whose picture lies behind its
/// reflection, else over the plain background colour. The descriptor keeps the pass's picture
/// format and background; its size is put back afterwards.
[[nodiscard]] PictureRenderStatus RenderThroughDescriptor(const MaterialRecord& material,
                                                          ImageHandle picture, PixelSize size,
                                                          const View& view, bool aBuffer);

/// What lies behind a rendered reflection of `size` pixels: the picture of the environment sphere
/// that `material` is paired with, stretched over the whole of it into `into` by area averaging.
/// Null without a pair or when the pair has no picture; none when memory was short or an abort
/// was requested.
[[nodiscard]] std::optional<const Bitmap*> StretchPictureBehind(const MaterialRecord& material,
                                                                PixelSize size, Bitmap& into);

/// Renders a rendered environment's panorama into its picture, from the centre of its owner, with
/// the objects that carry it hidden. False when the frame failed or was aborted.
[[nodiscard]] bool RenderEnvironmentPanorama(MaterialId material);

/// The preparation of a full-quality redraw: coordinates for every taking part environment
/// sphere and rendered environment, then the panoramas. True when done or when there was nothing
/// to do; false when a pass failed or an abort was requested.
[[nodiscard]] bool PrepareEnvironmentMaps();

/// The preparatory pass of a redraw: the environment maps, and on failure the render type goes
/// back to wireframe; after them the mirrors.
void RunEnvironmentPrepass();

}  // namespace loomcast
