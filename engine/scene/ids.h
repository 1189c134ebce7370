// Handles of the scene's records. A handle survives the growth of its table; a reference does not.
#pragma once

#include "engine/core/handle.h"

namespace loomcast {

using ObjectId = Handle<struct ObjectTag>;
using ModelId = Handle<struct ModelTag>;
using MaterialId = Handle<struct MaterialTag>;
using ShapeId = Handle<struct ShapeTag>;
using LightId = Handle<struct LightTag>;
using CameraId = Handle<struct CameraTag>;

/// The records of scripts and of morph steps count from 1, in memory as in files.
using MotionHandle = Handle<struct MotionTag, uint32_t, 0>;
using MorphHandle = Handle<struct MorphTag, uint32_t, 0>;

/// The model and the spline shape that are being built and are not in their tables yet.
inline constexpr ModelId kScratchModel{0xFFFE};
inline constexpr ShapeId kScratchShape{0xFFFE};

}  // namespace loomcast
