/*
 * Records how a frame's pictures are served, in a fixed table searched by picture handle. Entering
 * a picture a second time adds to its slot, and a lookup joins the slot with the pyramid found in
 * the picture's own cache. The release, also run by the destructor, empties the table. Slots own
 * the pictures made for the frame but reach pyramids only through the handle.
 */
#include "engine/shading/texture/texture_slots.h"

#include <algorithm>
#include <utility>

#include "engine/core/byte_order.h"
#include "engine/core/memory_block.h"
#include "engine/image/image_base.h"
#include "engine/shading/texture/mip_pyramid.h"

namespace loomcast {

TextureInfo CopyTextureInfo(std::span<const uint8_t> block) {
  if (block.size() < kMipHeaderBytes) return {};
  const int32_t count = LoadLittle<int32_t>(&block[4 * kMipHeaderLevels]);
  // The count is stored after `kMipHeaderLevels` four-byte entries. A stored -3 becomes 0, and a
  // count that is too large becomes `kMipHeaderLevels`.
  return {block, std::clamp(count, 0, kMipHeaderLevels)};
}

TextureSlotTable::TextureSlotTable() : TextureSlotTable(GetAvailableMemory) {}

TextureSlotTable::TextureSlotTable(MemoryFigure availableMemory)
    : availableMemory_(std::move(availableMemory)) {}

TextureSlotTable::~TextureSlotTable() { ReleaseTextureSlots(); }

TextureSlotTable::Slot* TextureSlotTable::SlotOf(ImageHandle picture) {
  return const_cast<Slot*>(std::as_const(*this).SlotOf(picture));
}

const TextureSlotTable::Slot* TextureSlotTable::SlotOf(ImageHandle picture) const {
  // An empty handle marks a free slot, so a search for it would return a free slot as if it held a
  // picture.
  if (!picture) return nullptr;
  const auto found = std::ranges::find(slots_, picture, &Slot::picture);
  return found == slots_.end() ? nullptr : &*found;
}

std::optional<TextureSlotEntry> TextureSlotTable::FindTextureSlot(ImageHandle picture) const {
  const Slot* slot = SlotOf(picture);
  if (!slot) return std::nullopt;
  TextureSlotEntry entry{slot->kinds, {}, slot->ownPicture.get()};
  if (slot->kinds.Has(TextureSlotKind::MipPyramid)) {
    // The pyramid is looked up at each call and not kept in the slot; the span stays empty when
    // the handle no longer resolves.
    if (const ImageBase* image = ResolveImageHandle(picture)) {
      entry.mipPyramid = image->TextureCache().preparedData;
    }
  }
  return entry;
}

bool TextureSlotTable::AddTextureSlot(ImageHandle picture, TextureSlotKind kind,
                                      std::unique_ptr<ImageBase> ownPicture) {
  if (!picture) return false;
  Slot* slot = SlotOf(picture);
  if (!slot) {
    const auto free = std::ranges::find(slots_, EmptyImageHandle(), &Slot::picture);
    if (free == slots_.end()) return false;
    slot = &*free;
    *slot = {picture, {}, nullptr};
  }
  slot->kinds.Set(kind);
  if (kind == TextureSlotKind::OwnPicture) slot->ownPicture = std::move(ownPicture);
  return true;
}

void TextureSlotTable::ReleaseTextureSlots() {
  for (Slot& slot : slots_) {
    if (!slot.picture) continue;
    if (slot.kinds.Has(TextureSlotKind::OwnPicture)) {
      // A copy that was being written is finished before it goes; a read copy ignores this.
      if (slot.ownPicture) (void)slot.ownPicture->EndWrite();
      slot.ownPicture.reset();
    } else if (slot.kinds.Has(TextureSlotKind::MipPyramid) &&
               availableMemory_() < kKeepPyramidsMemory) {
      // Memory is asked for anew at each pyramid slot, so freeing one pyramid can be enough to
      // keep the later ones.
      if (ImageBase* image = ResolveImageHandle(slot.picture)) {
        image->TextureCache().FreeImageCacheStorage();
      }
    }
    slot = {};
  }
}

size_t TextureSlotTable::UsedSlots() const {
  return static_cast<size_t>(
      std::ranges::count_if(slots_, [](const Slot& s) { return bool(s.picture); }));
}

}  // namespace loomcast
