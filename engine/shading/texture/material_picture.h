// What a texture layer samples: the picture that a material's render record names for this frame,
// and the mip pyramid cached with it when the frame prepared one.
//
// The samplers reach a material's picture only through `GetMaterialPicture`, so that where the
// pixels come from (the picture itself, a copy made for the frame, its cached pyramid, a live
// source) is decided in one place, by the frame's material preparation.
#pragma once

#include <cstdint>
#include <span>

#include "engine/shading/material_render_record.h"

namespace loomcast {

class ImageBase;

struct MaterialPicture {
  /// The picture to sample; null when the record has none this frame.
  ImageBase* picture = nullptr;
  /// The picture's mip pyramid block (see mip_pyramid.h); empty when the layer samples the
  /// picture alone.
  std::span<const uint8_t> mipPyramid;
  PictureSourceKind source = PictureSourceKind::None;
  /// 0 x 0 for a live source.
  int width = 0;
  int height = 0;

  bool IsEmpty() const { return picture == nullptr; }
};

/// The picture of `record` as the frame prepared it.
MaterialPicture GetMaterialPicture(const MaterialRenderRecord& record);

}  // namespace loomcast
