// The add-in's engine and its render device, which live as long as the library is loaded.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/device/render_device.h"

namespace loomcast {

/// Makes the engine and the device that the "Renderer" setting names: "Direct3D" in any case, and
/// OpenGL for every other text. It calls no graphics library and shows nothing, so it is safe under
/// the loader lock; a machine without a high-resolution counter goes on, and is told later by
/// `TellStartProblems`. False, with nothing left behind, when the engine or the device cannot be
/// made.
[[nodiscard]] bool StartEngine(std::string_view renderer) noexcept;

/// Shows, once after each start, what the start found that the user must know. A message box runs
/// a message loop, which under the loader lock can hang the host: the library calls this as the
/// host's first command begins, the first time its code runs outside that lock.
void TellStartProblems();

/// Deletes the device and then the engine, if they exist. Nothing else does, not even the end of
/// the process, when the graphics libraries may be gone already.
void StopEngine() noexcept;

/// The device, ready to be attached; null unless the engine runs. The first call initialises it,
/// which may start DirectDraw: never call it under the loader lock.
RenderDevice* GetInitializedDevice();

}  // namespace loomcast
