/*
 * Builds a transition file in memory as a fixed header followed by records, each with a type, a
 * size and a body. Join packs fields with no padding through the Put overloads, and AppendRecord
 * wraps such a body. Optional parts that are unset add no record.
 */
#include "tools/transition_writer/transition_writer.h"

#include <algorithm>
#include <iterator>

#include "engine/core/byte_order.h"

namespace loomcast::transition_writer {
namespace {

void Put(Bytes& bytes, std::span<const uint8_t> more) {
  std::ranges::copy(more, std::back_inserter(bytes));
}

void Put(Bytes& bytes, const TransitionText& text) { Put(bytes, AsBytes(text.Field())); }

// Stores the low byte first: 0x01020304 becomes 04 03 02 01.
void Put(Bytes& bytes, uint32_t word) {
  std::array<uint8_t, 4> stored;
  StoreLittle<uint32_t>(stored.data(), word);
  Put(bytes, stored);
}

// The fold runs from left to right, so the order of the arguments is the order of the bytes.
Bytes Join(const auto&... fields) {
  Bytes bytes;
  (Put(bytes, fields), ...);
  return bytes;
}

}  // namespace

// The size counts the body alone, so a body of 5 bytes adds 13 to the file.
void AppendRecord(Bytes& file, TransitionRecordType type, std::span<const uint8_t> body) {
  Put(file, Join(ToUnderlying(type), static_cast<uint32_t>(body.size()), body));
}

Bytes Encode(const Transition& transition) {
  using enum TransitionRecordType;
  constexpr uint32_t kUnused = 0;
  const TransitionFileHeader& header = transition.header;
  Bytes file = Join(kUnused, kTransitionMagic, kUnused, header.styleName, header.volumeName,
                    header.defaultSound, header.directions.Bits(), ToUnderlying(header.culling),
                    Bytes(TransitionFileHeader::kSpareSize));

  if (const auto& background = transition.background) {
    AppendRecord(file, Background, Join(background->name, background->present));
  }
  if (const auto& settings = transition.settings) {
    AppendRecord(
        file, Settings,
        Join(settings->diffuseSwitch, settings->specularSwitch, settings->pointLights.Bits(),
             settings->spotLights.Bits(), settings->distantLights.Bits()));
  }
  // The type carries the slot's index, so skipping an empty slot does not renumber those after it.
  for (int i = 0; i < kImageSlots; ++i) {
    const auto& slot = transition.imageSlots[i];
    if (!slot) continue;
    const uint32_t flags = slot->label.IsEmpty() ? 0 : ImageSlotRecord::kHasLabel;
    AppendRecord(file, FirstImageSlot + i, Join(slot->label, slot->defaultFile, flags));
  }
  for (int i = 0; i < std::ssize(transition.directions); ++i) {
    const Direction& direction = transition.directions[i];
    // A script without a scene is dropped too, while an empty script beside a scene still gets a
    // record of size 0.
    if (direction.scene.empty()) continue;
    AppendRecord(file, FirstScene + i, direction.scene);
    AppendRecord(file, FirstScript + i, AsBytes(direction.script));
  }
  return file;
}

}  // namespace loomcast::transition_writer
