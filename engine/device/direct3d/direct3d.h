// The way to the Direct3D device for code that must not see the Windows headers.
//
// This folder holds what the device decides, which builds and is tested everywhere. The calls to
// DirectX 5 are in win32/.
#pragma once

#include <memory>

#include "engine/device/render_device.h"

namespace loomcast {

/// Null on a system without DirectX.
[[nodiscard]] std::unique_ptr<RenderDevice> CreateDirect3DDevice();

}  // namespace loomcast
