#include "engine/shading/texture/material_picture.h"

#include "engine/image/image_base.h"

namespace loomcast {

MaterialPicture GetMaterialPicture(const MaterialRenderRecord& record) {
  // The frame's records hold their picture without a counted reference; the picture outlives the
  // frame, and the samplers only read it.
  auto* picture = const_cast<ImageBase*>(record.texturePicture);
  if (picture == nullptr || record.pictureSource == PictureSourceKind::None) return {};
  MaterialPicture result{picture, {}, record.pictureSource, 0, 0};
  if (record.pictureSource == PictureSourceKind::LiveSource) return result;
  const PixelSize size = picture->GetSize();
  result.width = size.width;
  result.height = size.height;
  if (record.pictureSource == PictureSourceKind::Decoded) {
    result.mipPyramid = picture->TextureCache().preparedData;
  }
  return result;
}

}  // namespace loomcast
