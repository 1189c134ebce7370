/*
 * Brings the engine up and takes it down. Start-up resets the global services, hands pointers to
 * this object and its members to the other layers, and then builds a fresh scene. Shutdown empties
 * the scene, script and picture tables before it withdraws those pointers, and the `connected_`
 * flag makes it run once per start-up.
 */
#include "engine/system/engine_system.h"

#include "engine/image/image_system.h"
#include "engine/render/environment/scanline_nested_frames.h"
#include "engine/render/frame_control.h"
#include "engine/scene/camera/camera_motion.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/geometry/append_path.h"
#include "engine/scene/hooks.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/scene.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/script/media/media_source_list.h"
#include "engine/script/new_scene.h"
#include "filters/filter_host.h"
#include "filters/import/polygon_nester.h"

namespace loomcast {

bool EngineSystem::Initialize() {
  if (!CreateGlobals()) return false;
  // The layers are joined before the scene is reset. If the reset then fails, `connected_` is
  // already set, so `DestroyGlobals` still takes everything apart.
  ConnectLayers();
  return ResetEngineState();
}

bool EngineSystem::CreateGlobals() {
  Options() = {};
  GetImageSystem().Reset();
  return true;
}

// The pointers handed out here are not owned by their receivers, so this object must stay where it
// is and outlive their use.
void EngineSystem::ConnectLayers() {
  InstalledHooks().observer = &scriptObserver_;
  InstalledHooks().device = &deviceServices_;
  InstalledHooks().authoring = &authoring_;
  authoring_.FollowViewport();
  authoring_.ShowViewsOnCurrentTarget();
  InstalledHooks().views = &authoring_.Wireframe();
  SetWireframeRenderer(&authoring_.Wireframe());
  SetNestedFrameRenderer(&nestedFrames_);
  GetImageRegistry().SetHolders(this);
  SetStreamFactory(this);
  GetImageSystem().SetFilterFileFactory(&filterFiles_);
  connected_ = true;
}

void EngineSystem::DestroyGlobals() {
  if (!connected_) return;
  // Cleared first, so that the destructor finds nothing to do after an explicit call.
  connected_ = false;

  // Even a reset that fails leaves every table empty.
  static_cast<void>(ResetSceneDatabase());
  Selection() = {};
  authoring_.Reset();
  MediaSources().DeleteAll();
  ClearImagesAndBackground();
  GetImageSystem().Reset();
  ResetFilterHost();
  ResetSimplifyThreshold();
  ReleaseFrameMemory();

  // Withdrawn only after the tables are emptied, so that callbacks made during the clearing still
  // find their objects.
  GetImageRegistry().SetHolders(nullptr);
  SetStreamFactory(nullptr);
  SetWireframeRenderer(nullptr);
  SetNestedFrameRenderer(nullptr);
  InstalledHooks() = {};
}

// The qualified name is needed: a plain `SetFilterFolder` would find this member and call itself
// without end.
void EngineSystem::SetFilterFolder(std::string_view folder) { loomcast::SetFilterFolder(folder); }

void EngineSystem::PurgeImagesAndTextures() {
  GetImageRegistry().RunImageHousekeeping();
  Device().CreateDeviceTextures();
}

// The render settings name these two pictures directly.
bool EngineSystem::IsReservedImage(ImageHandle picture) const {
  const SceneRenderSettings& settings = RenderSettings();
  return picture == settings.background.picture || picture == settings.foreground.picture;
}

void EngineSystem::OnImagePurged(ImageHandle picture) { MediaSources().RemoveForImage(picture); }

bool ResetEngineState() {
  ToggleViewOffset(false);
  MediaSources().DeleteAll();
  if (!NewScene()) return false;

  RenderSettings().background.kind = BackgroundKind::Colour;
  RenderSettings().shadowPlanes = {};
  SetRenderType(RenderType::Wireframe);
  // Of unit length, since 0.7071 squared twice gives about 1.
  GetSceneObject(kAmbientObject).storedDirection = {0.7071f, 0.7071f, 0};
  if (!CreateDefaultLights()) return false;

  BuilderReset();
  ReleaseFrameMemory();
  // Cleared last, so that the set-up steps cannot leave the new scene marked as edited. A failure
  // above returns without reaching it.
  GetSceneStatus().modified = false;
  return true;
}

}  // namespace loomcast
