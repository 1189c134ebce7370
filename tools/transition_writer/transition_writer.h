// Writes transition files, for tests and samples. The add-in only reads them.
//
// Nothing is checked, so a test can describe a file that the reader must pass over.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "addin/tag_state.h"
#include "addin/transition/transition_format.h"

namespace loomcast::transition_writer {

using Bytes = std::vector<uint8_t>;

struct Direction {
  Bytes scene;  ///< From `scene_writer::Encode`.
  std::string script;
};

struct Transition {
  TransitionFileHeader header;
  std::optional<BackgroundRecord> background;
  std::optional<TransitionSettingsRecord> settings;
  std::array<std::optional<ImageSlotRecord>, kImageSlots> imageSlots;
  /// By direction index. Those without a scene are left out.
  std::vector<Direction> directions;
};

Bytes Encode(const Transition& transition);

void AppendRecord(Bytes& file, TransitionRecordType type, std::span<const uint8_t> body);

}  // namespace loomcast::transition_writer
