// The interface through which the engine draws with a graphics card.
//
// A host makes one device, installs it with `SetHostRenderDevice`, and calls `Initialize`,
// `AttachWindow` or `AttachBitmap`, `SetOptions` and `BuildAllObjects`; then it paints as often as
// it likes, and detaches. Once an object is built, the device follows changes of its geometry and
// its pictures by itself.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/containers.h"
#include "engine/core/flags.h"
#include "engine/core/pixel_rect.h"
#include "engine/core/vector.h"
#include "engine/image/pixel.h"
#include "engine/scene/ids.h"
#include "platform/window.h"

namespace loomcast {

class Bitmap;
class DeviceTexture;

enum class DeviceStatus {
  Done = 0,
  Failed = 1,
  OutOfMemory = 2,
  NoTarget = 7,  ///< No window or bitmap is attached, or the object is not in use.
  Stopped = 12,  ///< The engine's stop flag was raised.
  Direct3DSetupFailed = 32,
};

enum class TextureFilter { Nearest = 0, Linear = 1 };

/// Whose back faces are left out. Transition files store the value; 3 acts like `ClosedSolids`.
enum class CullingMode : uint8_t { None = 0, ClosedSolids = 1, All = 2 };

struct DeviceOptions {
  /// The device's own finding; `SetOptions` ignores it.
  bool accelerated = false;
  /// Cleared by attaching a bitmap.
  bool drawsToWindow = true;
  bool textures = true;
  bool backgroundPicture = true;
  bool twoPassTransparency = true;
  CullingMode culling = CullingMode::ClosedSolids;

  // OpenGL only.
  TextureFilter textureFilter = TextureFilter::Nearest;
  bool smoothShading = true;
  bool smoothEdges = false;

  bool operator==(const DeviceOptions&) const = default;
};

enum class DeviceFeature : uint32_t {
  PartialPaint = 1 << 0,  ///< Paint only the rectangle that is asked for.
  FrameGuides = 1 << 2,
  Grid = 1 << 3,
  LightGlyphs = 1 << 4,  ///< In the authoring view.

  // Direct3D only.
  NoSpecular = 1 << 5,
  MayGoFullScreen = 1 << 6,
  SlideShow = 1 << 7,  ///< The device has the display to itself.
};
using DeviceFeatureFlags = Flags<DeviceFeature>;

struct DeviceInitRecord {
  /// Video memory to leave free for each surface when judging whether a display mode fits.
  int32_t reserveBytes = 0;
  DeviceFeatureFlags features;
};

/// Whether the window is an editing view, with frame guides and a grid.
enum class Guides { Off, On };

struct GuideOptions {
  bool gridOn = false;
  Vec2 gridStep;     ///< In scene units.
  Pixel maskColour;  ///< Of the window outside the frame.
  Pixel outlineColour;
};

/// A stretch of the projection window, from 0 to 1.
struct ViewRange {
  double low = 0, high = 1;
  bool operator==(const ViewRange&) const = default;
};

class RenderDevice {
 public:
  RenderDevice() = default;
  RenderDevice(const RenderDevice&) = delete;
  RenderDevice& operator=(const RenderDevice&) = delete;
  /// The host's device uninstalls itself.
  virtual ~RenderDevice();

  // Settings

  virtual bool Initialize(const DeviceInitRecord& init);

  const DeviceOptions& GetOptions() const { return options_; }
  /// True when the device asks for its objects to be built again.
  virtual bool SetOptions(const DeviceOptions& options);

  /// The part of the view that fills the target. False, and no change, unless both ranges rise.
  bool SetRanges(ViewRange horizontal, ViewRange vertical);
  void SetGuideOptions(const GuideOptions& options) { guideOptions_ = options; }

  /// A device that is not enabled paints nothing.
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }
  /// Whether a paint was asked for since the mark was last cleared.
  bool IsPainted() const { return painted_; }
  void ClearPainted() { painted_ = false; }

  // The target. Attaching replaces the target before; the caller keeps it alive until it detaches.

  [[nodiscard]] virtual DeviceStatus AttachWindow(WindowHandle window,
                                                  Guides guides = Guides::Off) = 0;
  [[nodiscard]] virtual DeviceStatus AttachBitmap(Bitmap* bitmap) = 0;
  /// Also drops all device data.
  virtual void Detach() = 0;

  // Device data

  /// Asks the host, if memory looks short, whether to build the object, or all for none.
  [[nodiscard]] virtual bool ConfirmMemoryForBuild(ObjectId object = {}) = 0;
  /// A failure leaves no device data. The stop flag is clear afterwards.
  [[nodiscard]] virtual DeviceStatus BuildAllObjects() = 0;
  /// A mesh, or the meshes of a group. It takes a window.
  virtual DeviceStatus BuildObject(ObjectId object) = 0;
  virtual DeviceStatus DeleteObjectData(ObjectId object) = 0;
  virtual void DeleteObjects(std::span<const ObjectId> objects) = 0;
  virtual void ResetDeviceData() { ForgetAllPaths(); }

  /// An empty texture of the kind that this device draws with.
  virtual std::unique_ptr<DeviceTexture> CreateTexture() = 0;

  // Motion paths, as points in the space that the device draws the scene in.

  /// Fewer than two points only delete the stored path.
  void StoreObjectPath(ObjectId object, std::span<const Vec3> points);
  /// Whether there was one.
  bool ForgetObjectPath(ObjectId object) { return paths_.DeleteAt(object.Index()); }
  void ForgetAllPaths() { paths_.DeleteAll(); }

  // Painting the window. Rectangles have y pointing down.

  virtual DeviceStatus PaintRect(const PixelRect& rect) = 0;
  virtual DeviceStatus PaintClientArea() = 0;
  /// In answer to a paint message: what `context` is clipped to.
  virtual DeviceStatus PaintToTarget(DeviceContextHandle context) = 0;

  /// Call the first before the selection is edited, and the second after.
  virtual void FetchRedrawRect() = 0;
  virtual DeviceStatus RedrawChanged() = 0;

  // Painting the bitmap.

  [[nodiscard]] virtual DeviceStatus RenderToBitmap() = 0;
  /// A frame of that size into the drawing surface, without copying it to the bitmap.
  [[nodiscard]] virtual DeviceStatus RenderRect(const PixelRect& rect) = 0;

 protected:
  using ObjectPathRecord = std::vector<Vec3>;

  bool HasFeature(DeviceFeature feature) const { return init_.features.Has(feature); }
  const ObjectPathRecord* StoredPath(ObjectId object) const { return paths_.At(object.Index()); }

  DeviceOptions options_;
  DeviceInitRecord init_;
  GuideOptions guideOptions_;
  ViewRange horizontalRange_, verticalRange_;
  bool enabled_ = true;
  bool painted_ = true;

 private:
  PtrArray<ObjectPathRecord> paths_;
};

/// The device that the engine draws through, or null. The host owns it.
RenderDevice* GetHostRenderDevice();
void SetHostRenderDevice(RenderDevice* device);

}  // namespace loomcast
