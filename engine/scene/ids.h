// Handles of the scene's records. A handle survives the growth of its table; a reference does not.
#pragma once

#include <concepts>
#include <cstdint>

#include "engine/core/handle.h"

namespace loomcast {

using ObjectId = Handle<struct ObjectTag>;
using ModelId = Handle<struct ModelTag>;
using MaterialId = Handle<struct MaterialTag>;
using ShapeId = Handle<struct ShapeTag>;
using LightId = Handle<struct LightTag>;
using CameraId = Handle<struct CameraTag>;

/// The records of scripts and of morph steps, 32 bits wide.
using MotionHandle = Handle<struct MotionTag, uint32_t>;
using MorphHandle = Handle<struct MorphTag, uint32_t>;

template <typename H>
concept NumberedRecordHandle = std::same_as<H, MotionHandle> || std::same_as<H, MorphHandle>;

/// Scene files and scripts number these records from 1, with 0 for none.
template <NumberedRecordHandle H>
constexpr uint32_t StoredRecordNumber(H handle) {
  return handle ? handle.Index() + 1 : 0;
}
template <NumberedRecordHandle H>
constexpr H RecordOfStoredNumber(uint32_t number) {
  return number == 0 ? H{} : H(number - 1);
}

/// The model and the spline shape that are being built and are not in their tables yet.
inline constexpr ModelId kScratchModel{0xFFFE};
inline constexpr ShapeId kScratchShape{0xFFFE};

}  // namespace loomcast
