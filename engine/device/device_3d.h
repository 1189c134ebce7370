// What the OpenGL and Direct3D devices share: the target, each object's triangles, the order of a
// frame, and the editing overlays. A concrete device supplies the steps of a frame, and must call
// `Detach` in its destructor.
#pragma once

#include <optional>

#include "engine/device/device_mesh.h"
#include "engine/device/guides.h"
#include "engine/device/render_device.h"
#include "engine/image/surface.h"

namespace loomcast {

class Device3D : public RenderDevice {
 public:
  bool SetOptions(const DeviceOptions& options) override;

  DeviceStatus AttachWindow(WindowHandle window, Guides guides = Guides::Off) override;
  /// Keeps the drawing surface when it has the bitmap's size already.
  DeviceStatus AttachBitmap(Bitmap* bitmap) override;
  void Detach() override;

  bool ConfirmMemoryForBuild(ObjectId object = {}) override;
  DeviceStatus BuildAllObjects() override;
  DeviceStatus BuildObject(ObjectId object) override;
  DeviceStatus DeleteObjectData(ObjectId object) override;
  void DeleteObjects(std::span<const ObjectId> objects) override;
  void ResetDeviceData() override;

  DeviceStatus PaintRect(const PixelRect& rect) override;
  DeviceStatus PaintClientArea() override;
  DeviceStatus PaintToTarget(DeviceContextHandle context) override;
  void FetchRedrawRect() override;
  DeviceStatus RedrawChanged() override;
  DeviceStatus RenderToBitmap() override;
  DeviceStatus RenderRect(const PixelRect& rect) override;

  /// Whether building that many polygons would strain the memory that is left.
  virtual bool IsMemoryShort(uint64_t /*polygons*/, uint64_t /*availableBytes*/) const {
    return false;
  }

 protected:
  /// The pixels that a frame covers, with y pointing down.
  struct FrameArea {
    PixelRect client;
    std::optional<PixelRect> partial;  ///< Set when only this much of it is painted.
  };

  // The drawing surface of a bitmap. A device that has none leaves these as they are.

  [[nodiscard]] virtual bool OpenBitmapSurface(PixelSize) { return false; }
  /// The last frame as 32-bit pixels, bottom row first.
  virtual RowView BitmapSurfacePixels() const { return {}; }

  // The steps of a frame, in their order. While they run, the view has the size of the frame.

  /// False drops the frame. Otherwise `Present` follows, whatever happens in between.
  [[nodiscard]] virtual bool BeginPaint() = 0;
  virtual void SetupRenderState() = 0;
  /// False skips everything up to `Present`.
  [[nodiscard]] virtual bool SetupViewport(const FrameArea& area) = 0;
  virtual void SetBlending(bool on) = 0;
  virtual void ClearBackground() = 0;
  virtual void SetupLights() = 0;
  virtual void DrawObject(ObjectId object, const DeviceMesh& mesh) = 0;
  virtual void EndFrame() = 0;
  virtual void Present() = 0;

  // Overlays, for the device that can draw them.

  virtual void DrawPoints(std::span<const ScreenPoint>, Pixel /*colour*/) {}
  virtual void DrawPolyline2D(std::span<const ScreenPoint>, Pixel /*colour*/, bool /*closed*/) {}
  /// Points of the world, which the camera shows as it shows the objects.
  virtual void DrawPolyline3D(std::span<const Vec3>, Pixel /*colour*/, bool /*closed*/) {}
  virtual void DrawPolygon(std::span<const Vec3>, Pixel /*colour*/) {}
  /// One filled rectangle of the window, behind the objects and over earlier rectangles.
  virtual void DrawRectangles(const PixelRect&, Pixel /*colour*/) {}
  void DrawObjectPath(ObjectId object);

  /// Null unless a window is attached.
  WindowHandle AttachedWindow() const { return window_; }
  bool HasGuides() const { return guides_ == Guides::On; }
  /// Of the frame that is being painted, or was last.
  const FrameArea& CurrentArea() const { return area_; }

 private:
  DeviceStatus FinishAttaching();
  void UpdateTextureUse();
  DeviceStatus UpdateTextures();

  DeviceStatus BuildEveryMesh();
  DeviceStatus BuildMeshObject(ObjectId object, const std::function<void()>& afterPolygon = {});
  void DeleteObjectTree(ObjectId root);

  DeviceStatus PaintWindow(const std::optional<PixelRect>& update);
  DeviceStatus Paint(const FrameArea& area);
  void RenderFrame();
  bool IsDrawnMesh(ObjectId object) const;
  bool WaitsForBlending(const ObjectRecord& object) const;
  void DrawMesh(ObjectId object);
  void DrawGuides();
  bool IsPaintedOver(const PixelRect& rect) const;

  WindowHandle window_ = nullptr;
  Guides guides_ = Guides::Off;
  Bitmap* bitmap_ = nullptr;
  PixelSize bitmapSurfaceSize_;
  std::unique_ptr<Tessellator> tessellator_;
  bool usesTextureCache_ = false;
  bool memoryConfirmed_ = false;

  PtrArray<DeviceMesh> meshes_;  ///< By object.
  FrameArea area_;
  PixelRect changedRect_;
};

}  // namespace loomcast
