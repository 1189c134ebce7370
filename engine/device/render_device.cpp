/*
 * Holds the pointer to the installed device, and the settings and motion paths that concrete
 * devices draw on.
 */
#include "engine/device/render_device.h"

namespace loomcast {
namespace {

RenderDevice* hostDevice = nullptr;

}  // namespace

RenderDevice* GetHostRenderDevice() { return hostDevice; }

void SetHostRenderDevice(RenderDevice* device) { hostDevice = device; }

RenderDevice::~RenderDevice() {
  // A device that was replaced, or never installed, must leave the other's pointer alone.
  if (hostDevice == this) hostDevice = nullptr;
}

bool RenderDevice::Initialize(const DeviceInitRecord& init) {
  init_ = init;
  return true;
}

bool RenderDevice::SetOptions(const DeviceOptions& options) {
  const bool accelerated = options_.accelerated;
  options_ = options;
  options_.accelerated = accelerated;
  return false;
}

bool RenderDevice::SetRanges(ViewRange horizontal, ViewRange vertical) {
  // The negated comparison also refuses a NaN bound, as well as an empty range such as 0.5 to 0.5.
  if (!(horizontal.high > horizontal.low && vertical.high > vertical.low)) return false;
  horizontalRange_ = horizontal;
  verticalRange_ = vertical;
  return true;
}

void RenderDevice::StoreObjectPath(ObjectId object, std::span<const Vec3> points) {
  ForgetObjectPath(object);
  if (!object || points.size() < 2) return;
  paths_.SetAt(object.Index(), std::make_unique<ObjectPathRecord>(points.begin(), points.end()));
}

}  // namespace loomcast
