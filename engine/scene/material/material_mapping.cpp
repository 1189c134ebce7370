/*
 * Prepares how pictures are laid on materials and manages the small bitmaps that reflections are
 * rendered into. Such a bitmap is created with a mark in its texture cache, sized from the current
 * viewport, and loses the mark once no rendering material in use shows it. The mark is what
 * separates these pictures from ordinary ones, which the release leaves alone.
 */
#include "engine/scene/material/material_mapping.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/core/numeric.h"
#include "engine/image/image_file.h"
#include "engine/image/image_registry.h"
#include "engine/image/image_system.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/geometry/model_maintenance.h"
#include "engine/scene/material/material_store.h"

namespace loomcast {
namespace {

PixelSize ThumbnailOfView() {
  constexpr int kShortSide = 16;
  const Viewport viewport = GetViewportRect();
  const int shortSide = std::min(viewport.Width(), viewport.Height());
  if (shortSide <= kShortSide) return {viewport.Width(), viewport.Height()};
  const auto shrink = [shortSide](int64_t side) {
    // Rounds to the nearest pixel, in 64 bits so that the product cannot overflow: 1000 by 600
    // becomes 27 by 16. The early return above also keeps a zero side from reaching this division.
    return static_cast<int>((side * kShortSide + (shortSide + 1) / 2) / shortSide);
  };
  return {shrink(viewport.Width()), shrink(viewport.Height())};
}

}  // namespace

void ComputeTextureProjectionMatrix(const CameraRecord& camera, MaterialRecord& material) {
  if (material.textureKind != TextureKind::Planar &&
      material.textureKind != TextureKind::Explicit) {
    // Only the matrix is reset; the lens and distance keep their old values.
    material.projection = {};
    return;
  }
  // The camera's view matrix without its mirroring of z.
  Matrix4 placed = camera.placement;
  placed.Translate(-camera.eye.x, -camera.eye.y, camera.eye.z);
  material.projection = MultiplyFlushingTinyTerms(camera.orientation, placed);
  material.projectionLens = camera.lens;
  material.projectionDistance = camera.targetDistance;
}

void SetPercentFixed14(MaterialRecord& material, double percent) {
  // Full strength is 0x4000, so 50 percent gives 0x2000. The 16 bits hold values up to just under
  // 400 percent.
  material.amount = Truncate<uint16_t>(percent * 0.01 * MaterialRecord::kFullAmount);
}

ImageHandle CreateEnvironmentPicture() {
  std::unique_ptr<Bitmap> bitmap = GetImageSystem().CreateBitmapFromType(
      UniqueEnvironmentName(), {.code = ImageFileTypeCode::NameOnly});
  // The mark must be set before the bitmap is moved into the registry, as the pointer is empty
  // afterwards.
  bitmap->TextureCache().flags.Set(TextureCacheFlag::MadeForMaterial);
  const ImageHandle picture = GetImageRegistry().RegisterImage(std::move(bitmap));
  SizeEnvironmentPictureToView(picture);
  return picture;
}

void SizeEnvironmentPictureToView(ImageHandle picture) {
  auto* bitmap = dynamic_cast<Bitmap*>(ResolveImageHandle(picture));
  const PixelSize size = ThumbnailOfView();
  // A bitmap that already has the right size keeps its contents.
  if (!bitmap || bitmap->GetSize() == size) return;
  // A picture without storage renders as nothing, which is all that a failure here means.
  (void)bitmap->ReallocateBitmap(size, PixelCode::Argb32, bitmap->GetPixelAspect(),
                                 bitmap->GetFitMode());
}

void ReleasePictureIfUnused(ImageHandle picture) {
  ImageBase* image = ResolveImageHandle(picture);
  if (!image || !image->TextureCache().flags.Has(TextureCacheFlag::MadeForMaterial)) return;
  // Goes by the `InUse` flag, not the use count, so a material that gives up the picture must have
  // lost that flag, or changed its picture or mapping, before this call.
  const bool shown = std::ranges::any_of(Materials(), [picture](const MaterialRecord& material) {
    return material.flags.Has(MaterialFlag::InUse) && material.HasRenderedPicture() &&
           material.picture == picture;
  });
  if (shown) return;
  image->TextureCache().flags.Clear(TextureCacheFlag::MadeForMaterial);
  image->TextureCache().upToDate = true;
}

}  // namespace loomcast
