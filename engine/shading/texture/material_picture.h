// What a texture layer samples: the picture that a material's render record names for this frame,
// and the mip pyramid cached with it when the frame prepared one.
//
// The samplers reach a material's picture only through `GetMaterialPicture`, so that where the
// pixels come from (the picture itself, a copy made for the frame, its cached pyramid, a live
// source) is decided in one place, by the frame's material preparation (`AcquireMaterialPicture`).
// What the preparation makes belongs to the frame's `TextureSlotTable` and lives until the frame
// ends; a record only points at it.
#pragma once

#include <cstdint>
#include <span>

#include "engine/image/image_handle.h"
#include "engine/image/surface.h"
#include "engine/shading/material_render_record.h"

namespace loomcast {

class ImageBase;
class TextureSlotTable;

struct MaterialPicture {
  /// The picture to sample; null when the record has none this frame.
  ImageBase* picture = nullptr;
  /// The picture's mip pyramid block (see mip_pyramid.h); empty when the layer samples the
  /// picture alone.
  std::span<const uint8_t> mipPyramid;
  PictureSourceKind source = PictureSourceKind::None;
  /// For a live source, the size that the frame's record took from it (see
  /// `BuildMaterialRenderRecords`).
  int width = 0;
  int height = 0;

  bool IsEmpty() const { return picture == nullptr; }
  /// The layer's boxes go to the mip samplers.
  bool UsesMipPyramid() const { return !mipPyramid.empty(); }
};

/// The picture of `record` as the frame prepared it.
MaterialPicture GetMaterialPicture(const MaterialRenderRecord& record);

/// Only the size: 0 x 0 for a record without a picture.
PixelSize GetMaterialPictureSize(const MaterialRenderRecord& record);

/// What the preparation may do for one picture.
struct PictureAccess {
  /// Copies and pyramids may be made (the A-buffer path); otherwise the picture is used in place.
  bool prepare = true;
  /// The frame renders into a picture at that picture's size (scene flag `OutputSizedPasses`).
  bool outputSizedPass = false;
  /// The picture's pixels are in memory; a streamed copy of its file stands in for one that is
  /// not.
  bool resident = true;
};

/// The access that the scene's settings and the picture itself give.
PictureAccess AccessFor(const ImageBase& picture, bool prepare);

/// Decides how `record`'s picture `handle` is served this frame, makes what that needs (a
/// streamed copy, a mip pyramid) and enters it in `slots`. The record's source kind, separate
/// picture and size are set; the size is 0 x 0 for a live source.
PixelSize AcquireMaterialPicture(TextureSlotTable& slots, ImageHandle handle,
                                 MaterialRenderRecord& record, const PictureAccess& access);

/// Drops the record's hold on what the frame made for it. The slots delete the pictures.
void ReleaseMaterialPicture(MaterialRenderRecord& record);

}  // namespace loomcast
