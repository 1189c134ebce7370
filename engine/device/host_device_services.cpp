/*
 * Passes the scene's requests on to the host's render device and decides how much of the window a
 * changed object repaints. The device is looked up afresh at each call, and apart from
 * `IsRenderDeviceEnabled` nothing here asks whether it is enabled.
 */
#include "engine/device/host_device_services.h"

#include "engine/device/render_device.h"
#include "engine/device/texture_cache.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/view_settings.h"

namespace loomcast {

bool AreScriptPathsShown() {
  return GetViewSettings().motionPathsShown && Observer().IsScriptActive();
}

bool HostDeviceServices::IsRenderDeviceEnabled() const {
  return GetHostRenderDevice() && GetHostRenderDevice()->IsEnabled();
}

void HostDeviceServices::RebuildObjectOnDevice(ObjectId object, bool redraw) {
  if (!GetHostRenderDevice() || !object) return;
  // Build first, since the repaint should show the new state.
  GetHostRenderDevice()->BuildObject(object);
  if (redraw) RedrawObjectOnDevice(object);
}

void HostDeviceServices::RedrawObjectOnDevice(ObjectId object) {
  RenderDevice* const device = GetHostRenderDevice();
  const ObjectRecord* const record = ObjectRecordAt(object);
  if (!device || !record) return;

  // A light can change the look of any object, so its own rectangle would be too small. An object
  // without a screen rectangle also repaints everything.
  const bool reachesEverywhere = record->type == ObjectType::Light || AreScriptPathsShown();
  const auto rect = reachesEverywhere ? std::nullopt : Authoring().ObjectScreenRect(object, 1);
  rect ? device->PaintRect(*rect) : device->PaintClientArea();
}

void HostDeviceServices::DeleteObjects(std::span<const ObjectId> objects) {
  if (RenderDevice* device = GetHostRenderDevice()) device->DeleteObjects(objects);
}

// The qualified name reaches the free function; without it the method would call itself forever.
void HostDeviceServices::CreateDeviceTextures() { loomcast::CreateDeviceTextures(); }

}  // namespace loomcast
