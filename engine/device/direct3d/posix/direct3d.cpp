/*
 * Gives null for the Direct3D device, so callers need another.
 */
#include "engine/device/direct3d/direct3d.h"

namespace loomcast {

std::unique_ptr<RenderDevice> CreateDirect3DDevice() { return nullptr; }

}  // namespace loomcast
