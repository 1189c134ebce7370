#include "addin/engine_lifetime.h"

#include <memory>
#include <utility>

#include "engine/core/text.h"
#include "engine/device/device_factory.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/system/engine_system.h"
#include "platform/clock.h"
#include "platform/window.h"

namespace loomcast {
namespace {

class AddinEngineSystem final : public EngineSystem {
  bool CreateGlobals() override {
    if (!EngineSystem::CreateGlobals()) return false;
    Options().capabilities.Set(Capability::IgnoreBeginPositions);
    // A transition's pictures are the slides, which the preview fills in.
    Options().engine.usePlaceholderPictures = true;
    return true;
  }
};

struct RunningEngine {
  AddinEngineSystem root;
  std::unique_ptr<RenderDevice> device;
  bool deviceInitialized = false;
  /// Found at the start, and told to the user once, outside the loader lock.
  bool lacksCounter = false;
};

/// Owned, but not by a smart pointer, whose destructor would run after those of the services.
RunningEngine* engine = nullptr;

DeviceType DeviceTypeOf(std::string_view renderer) {
  return EqualsIgnoringCase(renderer, "Direct3D") ? DeviceType::Direct3D : DeviceType::OpenGL;
}

}  // namespace

bool StartEngine(std::string_view renderer) noexcept try {
  StopEngine();
  auto started = std::make_unique<RunningEngine>();
  if (!started->root.Initialize()) return false;
  started->device = CreateRenderDevice(DeviceTypeOf(renderer));
  if (!started->device) return false;

  SetHostRenderDevice(started->device.get());
  // Without it previews play no frames. There has been one in every machine since Windows XP.
  started->lacksCounter = !GetCounterFrequency();
  RenderSettings().background.placement = BackgroundPlacement::Stretch;
  engine = started.release();
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

void StopEngine() noexcept { delete std::exchange(engine, nullptr); }

void TellStartProblems() {
  if (engine && std::exchange(engine->lacksCounter, false)) {
    ShowMessageBox("High resolution frequency counter not available!", "Loomcast Viewdeck");
  }
}

RenderDevice* GetInitializedDevice() {
  if (!engine) return nullptr;
  if (!std::exchange(engine->deviceInitialized, true)) {
    // A device that fails here refuses its window later, and the dialog goes on without a preview.
    engine->device->Initialize({.features = DeviceFeature::NoSpecular});
  }
  return engine->device.get();
}

}  // namespace loomcast
