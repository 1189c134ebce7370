// The frame's texture slots: for each picture that the frame's materials touch, how it is served
// to the samplers (in place, as a picture of the frame's own, or through its cached mip pyramid),
// and what the frame must give back when it ends.
//
// One table belongs to each frame, so a nested frame (a mirror, an environment face) keeps its own.
// Entries live from the frame's material preparation to `ReleaseTextureSlots`, which the frame runs
// on every way out; after it the table is empty. A slot owns the picture it was given (kind
// `OwnPicture`); nothing else deletes it. Mip pyramids are not the table's: they stay in their
// pictures' texture caches from frame to frame while memory allows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "engine/core/flags.h"
#include "engine/image/image_handle.h"

namespace loomcast {

class ImageBase;

/// How a picture is served this frame; a picture entered twice keeps both bits.
enum class TextureSlotKind : uint8_t {
  Picture = 1,
  /// A picture made for the frame (a streamed copy), owned by the slot.
  OwnPicture = 2,
  /// The picture's cached mip pyramid.
  MipPyramid = 4,
};
using TextureSlotKinds = Flags<TextureSlotKind>;

/// What a slot says about its picture.
struct TextureSlotEntry {
  TextureSlotKinds kinds;
  /// The picture's mip pyramid block; empty unless `MipPyramid`.
  std::span<const uint8_t> mipPyramid;
  /// Unless `OwnPicture`, null.
  ImageBase* ownPicture = nullptr;
};

/// Below this many bytes of available memory (physical and page file), the pyramids of a frame's
/// pictures are freed when the frame ends.
inline constexpr uint32_t kKeepPyramidsMemory = 4'000'000;

/// The description of a cached pyramid that the mip samplers read.
struct TextureInfo {
  /// The whole block: header and levels.
  std::span<const uint8_t> block;
  int levelCount = 0;

  bool IsValid() const { return !block.empty(); }
};

/// Reads the level count from a pyramid block; invalid when the block is shorter than its header.
TextureInfo CopyTextureInfo(std::span<const uint8_t> block);

class TextureSlotTable {
 public:
  static constexpr size_t kSlotCount = 256;
  /// Bytes of memory still available; the engine asks the platform.
  using MemoryFigure = std::function<uint32_t()>;

  TextureSlotTable();
  explicit TextureSlotTable(MemoryFigure availableMemory);
  TextureSlotTable(const TextureSlotTable&) = delete;
  TextureSlotTable& operator=(const TextureSlotTable&) = delete;
  /// Releases what is still entered, as `ReleaseTextureSlots` does.
  ~TextureSlotTable();

  void SetMemoryFigure(MemoryFigure availableMemory) {
    availableMemory_ = std::move(availableMemory);
  }

  /// The picture's slot, or nothing when it has none.
  [[nodiscard]] std::optional<TextureSlotEntry> FindTextureSlot(ImageHandle picture) const;

  /// ORs `kind` into the picture's slot, taking the first free slot for a new picture. Kind
  /// `OwnPicture` hands `ownPicture` to the slot, replacing one given before. False, with
  /// `ownPicture` deleted, when every slot holds another picture.
  [[nodiscard]] bool AddTextureSlot(ImageHandle picture, TextureSlotKind kind,
                                    std::unique_ptr<ImageBase> ownPicture = nullptr);

  /// Ends the frame: deletes the pictures made for it, frees the pyramids when memory is short
  /// (a picture that has its own picture keeps its pyramid), and empties every slot.
  void ReleaseTextureSlots();

  size_t UsedSlots() const;

 private:
  struct Slot {
    ImageHandle picture;  ///< Empty for a free slot.
    TextureSlotKinds kinds;
    std::unique_ptr<ImageBase> ownPicture;
  };

  Slot* SlotOf(ImageHandle picture);
  const Slot* SlotOf(ImageHandle picture) const;

  std::array<Slot, kSlotCount> slots_;
  MemoryFigure availableMemory_;
};

}  // namespace loomcast
