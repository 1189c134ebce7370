/*
 * Creates the device for a type and notes the type before trying, so the getter names the last
 * request even when the result was null.
 */
#include "engine/device/device_factory.h"

#include "engine/device/direct3d/direct3d.h"
#include "engine/device/opengl/opengl_device.h"

namespace loomcast {
namespace {

DeviceType requestedType = DeviceType::None;

}  // namespace

std::unique_ptr<RenderDevice> CreateRenderDevice(DeviceType type) {
  requestedType = type;
  if (type == DeviceType::OpenGL) return std::make_unique<OpenGLDevice>();
  if (type == DeviceType::Direct3D) return CreateDirect3DDevice();
  return nullptr;
}

DeviceType GetRenderDeviceType() { return requestedType; }

}  // namespace loomcast
