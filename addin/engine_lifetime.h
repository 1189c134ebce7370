// The add-in's engine and its render device, which live as long as the library is loaded.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/device/render_device.h"

namespace loomcast {

/// Makes the engine and the device that the "Renderer" setting names: "Direct3D" in any case, and
/// OpenGL for every other text. It calls no graphics library, so it is safe under the loader lock;
/// only a machine without a high-resolution counter gets a message box, and goes on. False, with
/// nothing left behind, when the engine or the device cannot be made.
[[nodiscard]] bool StartEngine(std::string_view renderer) noexcept;

/// Deletes the device and then the engine, if they exist. Nothing else does, not even the end of
/// the process, when the graphics libraries may be gone already.
void StopEngine() noexcept;

/// The device, ready to be attached; null unless the engine runs. The first call initialises it,
/// which may start DirectDraw: never call it under the loader lock.
RenderDevice* GetInitializedDevice();

}  // namespace loomcast
