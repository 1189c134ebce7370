// The root of the engine: it sets up the services, joins the layers together and takes them apart.
//
// The host makes one, calls `Initialize` before it uses anything else, and destroys it before
// static objects are. A host with options of its own derives from it, and may make the file streams
// of the readers its own way.

#pragma once

#include "engine/authoring/authoring_system.h"
#include "engine/core/stop_flag.h"
#include "engine/core/stream_factory.h"
#include "engine/device/host_device_services.h"
#include "engine/image/image_registry.h"
#include "engine/render/environment/scanline_nested_frames.h"
#include "engine/script/edit/script_observer.h"
#include "filters/filter_image_file.h"

namespace loomcast {

class EngineSystem : private ImageHolders, public StreamFactory {
 public:
  EngineSystem() = default;
  EngineSystem(const EngineSystem&) = delete;
  EngineSystem& operator=(const EngineSystem&) = delete;
  ~EngineSystem() override { DestroyGlobals(); }

  /// Sets up the services and a new scene. False when `CreateGlobals` fails or memory is short.
  [[nodiscard]] bool Initialize();

  /// Drops the scene, its script and every picture, and parts the layers again. Does nothing unless
  /// this engine was initialised.
  void DestroyGlobals();

  /// Deletes the pictures that nothing uses, and the device's textures of them.
  void PurgeImagesAndTextures();

  /// The journal, picking, icons and motion paths.
  AuthoringSystem& Authoring() { return authoring_; }

  /// Whether the work in hand must stop.
  bool IsAbortRequested() const { return PollAbortRequest(); }

  /// The folder of the graphics filters, which must be absolute for them to load. The formats go to
  /// the filters only once `ImageSystem::SetFilterFormats` routes them there.
  void SetFilterFolder(std::string_view folder);

 protected:
  /// Puts the options and the image system in their start-up state. An override calls this first,
  /// and then changes `Options()`.
  [[nodiscard]] virtual bool CreateGlobals();

 private:
  void ConnectLayers();

  bool IsReservedImage(ImageHandle picture) const override;
  void OnImagePurged(ImageHandle picture) override;

  ScriptObserver scriptObserver_;
  HostDeviceServices deviceServices_;
  AuthoringSystem authoring_;
  ScanlineNestedFrames nestedFrames_;
  FilterFiles filterFiles_;
  bool connected_ = false;
};

/// Starts an unmodified scene with a camera and the default lights, and without script or media
/// sources. Pictures stay registered. False when memory is short.
[[nodiscard]] bool ResetEngineState();

}  // namespace loomcast
