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
#include <vector>

#include "engine/image/bitmap.h"
#include "engine/render/render_to_picture.h"
#include "engine/scene/ids.h"
#include "engine/scene/material/material_record.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

struct ReflectiveMaterialCounts {
  int spheres = 0;   ///< Environment spheres of a given picture.
  int rendered = 0;  ///< Flat mirrors and rendered environments, counted when the scene has them.

  /// Several reflectors, one of them rendered from the scene: they may see each other, and each
  /// then starts from a picture of this redraw's making rather than the last one's.
  bool MaySeeEachOther() const { return rendered > 0 && spheres + rendered > 1; }
};

/// Whether a preparation redoes every reflection: when they may see each other, or when the
/// scene's options ask for it each time.
bool RedoesEveryReflection(const ReflectiveMaterialCounts& counts);

/// The end of a preparation that found `counts`: after a failed (`prepared` false) or a
/// recomputed preparation of scene-rendered reflections, the options may ask for the views in
/// wireframe.
void WireframeAfterPreparation(const ReflectiveMaterialCounts& counts, bool prepared);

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

/// The rectangle of a rendered environment's panorama: the material's own, the first four values
/// of its texture window (left, top, right, bottom in view pixels, truncated toward zero), or,
/// when the first is negative or the four make no rectangle, the panorama's share of `viewport`
/// at the material's amount (`ViewportSubRectangleByAspect`). A material laid on from a picture
/// keeps its whole-picture window there, which is no rectangle, and so renders the panorama of the
/// viewport.
LineRect PanoramaRectangleOf(const MaterialRecord& material, const LineRect& viewport);

/// The two passes of a preparation. The first stamps the pictures of the reflectors, each seen by
/// the others as it starts (black, or the part of the environment sphere's picture that it lies
/// over), and writes the coordinates; the second renders the panoramas over that scene.
enum class PreparationPass : uint8_t {
  Coordinates,
  Panoramas,
};

/// Whether some carrier of a reflective material can be seen from the current camera: the screen
/// rectangle of its model's box meets the viewport, or the box reaches behind the eye. A carrier
/// wholly behind the eye is not seen; when no other carrier is seen either, in the first pass it
/// takes from a rendered environment its own rectangle (the first value of the texture window
/// becomes -1), so that from then on the panorama is sized from the viewport.
[[nodiscard]] bool IsReflectorVisible(MaterialId material, const std::vector<ObjectId>& carriers,
                                      PreparationPass pass);

/// Clears `SceneRenderFlag::ReflectionFlippedX` and `ReflectionFlippedY`, as each preparation
/// does when it ends.
void ClearReflectionFlips();

/// Readies the pictures of a reflective material that takes part in `pass`; false when the
/// material is to be skipped. Behind a sphere is its own picture; behind a rendered reflection
/// the picture of the sphere it is paired with, into its own, rendered picture.
/// - A sphere whose picture is gone is skipped; one that names no picture goes on to its
///   coordinates.
/// - First pass, a rendered reflection alone: when `forced` (several reflectors see each other),
///   its picture is sized to its rectangle (`PanoramaRectangleOf` for a panorama, the viewport for
///   a mirror) and cleared to transparent black, so that what the others show of it does not
///   depend on the last redraw.
/// - First pass, paired: its picture becomes the sphere's part that the sphere's tile window
///   names (16-bit fractions of the picture, either way round), or with the sphere's texture
///   transform it takes the size of the viewport's panorama or mirror rectangle and holds the
///   part of the sphere's picture inside that rectangle, clear black beyond the picture. A
///   picture behind of no pixels skips it.
/// - Second pass, paired: `SceneRenderFlag::ReflectionFlippedX` and `ReflectionFlippedY` say
///   whether the sphere's texture range runs backwards across and up, for the length of the
///   material's render. Both are cleared first, always.
[[nodiscard]] bool PrepareEnvironmentPictures(PreparationPass pass, bool forced,
                                              const MaterialRecord& material);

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
/// the objects that carry it hidden. False only when an abort was requested (or the owner cannot
/// be read, or nothing renders nested frames): a panorama whose frame ran short of memory keeps
/// what it got, and the preparation goes on.
[[nodiscard]] bool RenderEnvironmentPanorama(MaterialId material);

/// The preparation of a full-quality redraw, in its two passes: the pictures and coordinates of
/// every environment sphere and rendered environment that takes part and can be seen, then the
/// panoramas. True when done or when there was nothing to do; false when a pass failed or an
/// abort was requested. The reflection flip flags are clear afterwards.
[[nodiscard]] bool PrepareEnvironmentMaps();

/// The preparatory pass of a redraw: the environment maps, and on failure the render type goes
/// back to wireframe; after them the mirrors.
void RunEnvironmentPrepass();

}  // namespace loomcast
