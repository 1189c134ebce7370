// Making a render device.
#pragma once

#include <memory>

#include "engine/device/render_device.h"

namespace loomcast {

enum class DeviceType { None = 0, OpenGL = 1, Direct3D = 2 };

/// Null for a type that this system does not have. No graphics library is called yet.
[[nodiscard]] std::unique_ptr<RenderDevice> CreateRenderDevice(DeviceType type);

/// The type that was last asked for.
DeviceType GetRenderDeviceType();

}  // namespace loomcast
