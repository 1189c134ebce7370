#include "engine/shading/texture/texture_edits.h"

#include "engine/image/image_base.h"
#include "engine/scene/material/material_slots.h"
#include "engine/shading/texture/picture_window.h"

namespace loomcast {

namespace {

void ChangeUseCount(ImageHandle picture, int step) {
  ImageBase* image = ResolveImageHandle(picture);
  if (!image) return;
  uint16_t& count = image->TextureCache().useCount;
  // Wrapping to 65535 would keep a picture that nothing uses for ever.
  if (step < 0 && count == 0) return;
  count = static_cast<uint16_t>(count + step);
}

}  // namespace

std::optional<uint16_t> FindMaterialInSlots(MaterialId material, int firstSlot, int count) {
  for (int position = 0; position < count; ++position) {
    if (GetSlotMaterialIndex(firstSlot + position) == material) {
      return static_cast<uint16_t>(position);
    }
  }
  return std::nullopt;
}

void AdjustImageRefCount(ImageHandle picture, uint16_t change) {
  switch (static_cast<ImageRefChange>(change)) {
    case ImageRefChange::Raise:
      ChangeUseCount(picture, 1);
      break;
    case ImageRefChange::MoveFromHeld:
      ChangeUseCount(GetHeldPicture(), -1);
      ChangeUseCount(picture, 1);
      break;
    case ImageRefChange::Lower:
      ChangeUseCount(picture, -1);
      break;
  }
}

}  // namespace loomcast
