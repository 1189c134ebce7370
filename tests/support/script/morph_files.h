// The files that morphs read.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/script/morph/morph_record.h"

namespace loomcast {

struct MorphBlock {
  uint16_t number;
  std::vector<MorphDisplacement> entries;
  std::optional<int16_t> claimedCount{};  ///< In place of the true one.
};

std::vector<uint8_t> MakeMorphFile(const std::vector<MorphBlock>& blocks);

/// Adds a mesh at z = 0 that is driven by a spline shape of `size` by `size` control points.
ObjectId AddSplineSheet(std::string_view name, int size = 4);

}  // namespace loomcast
