// What the scene asks of the host's render device. Without a device nothing happens.
#pragma once

#include "engine/scene/hooks.h"

namespace loomcast {

class HostDeviceServices final : public DeviceServices {
 public:
  bool IsRenderDeviceEnabled() const override;
  void RebuildObjectOnDevice(ObjectId object, bool redraw) override;
  void RedrawObjectOnDevice(ObjectId object) override;
  void DeleteObjects(std::span<const ObjectId> objects) override;
  void CreateDeviceTextures() override;
};

/// Whether motion paths are on show. They cross the whole view, so any change repaints all of it.
bool AreScriptPathsShown();

}  // namespace loomcast
