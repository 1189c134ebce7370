// The render device over OpenGL 1.1's fixed-function pipeline, for a window or a bitmap.
//
// It draws in view space, as the current camera sees the world. An alpha is a transparency here: 0
// is opaque.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include "engine/device/device_3d.h"
#include "engine/device/object_look.h"
#include "engine/device/opengl/mesh_lists.h"
#include "engine/device/opengl/texture_edges.h"
#include "platform/gl_context.h"

namespace loomcast {

class OpenGLDevice : public Device3D {
 public:
  ~OpenGLDevice() override { OpenGLDevice::Detach(); }

  bool SetOptions(const DeviceOptions& options) override;
  /// `Failed` when there is no context to be had; the window then stays attached, and stays blank.
  DeviceStatus AttachWindow(WindowHandle window, Guides guides = Guides::Off) override;
  void Detach() override;

  std::unique_ptr<DeviceTexture> CreateTexture() override;
  bool IsMemoryShort(uint64_t polygons, uint64_t availableBytes) const override;

  /// Keeps pictures' edges as a context without edge clamping must, whatever the contexts offer:
  /// every context of a test machine offers it.
  void ForgoEdgeClamping() { forgoesEdgeClamping_ = true; }

 protected:
  bool OpenBitmapSurface(PixelSize size) override;
  RowView BitmapSurfacePixels() const override { return context_->BitmapPixels(); }

  bool BeginPaint() override;
  void SetupRenderState() override;
  bool SetupViewport(const FrameArea& area) override;
  void SetBlending(bool on) override;
  void ClearBackground() override;
  void SetupLights() override;
  void DrawObject(ObjectId object, const DeviceMesh& mesh) override;
  void EndFrame() override;
  void Present() override;

  void DrawPoints(std::span<const ScreenPoint> points, Pixel colour) override;
  void DrawPolyline2D(std::span<const ScreenPoint> points, Pixel colour, bool closed) override;
  void DrawPolyline3D(std::span<const Vec3> points, Pixel colour, bool closed) override;
  void DrawPolygon(std::span<const Vec3> points, Pixel colour) override;
  void DrawRectangles(const PixelRect& rect, Pixel colour) override;

 private:
  /// How a texture meets its surface.
  struct TextureUse {
    bool repeats;
    bool replacesColour;  ///< Otherwise the lit colour shades it.
  };

  /// A device texture as OpenGL holds it. It goes with the context.
  struct TextureObject {
    unsigned name = 0;
    uint64_t revision = 0;
  };

  void UseContext(std::unique_ptr<GlContext> context);
  /// Switches texturing off for a picture that has no texture, and says which it did.
  bool SelectTexture(ImageHandle picture, TextureUse use);
  /// Also sets the texture matrix, which stays until the next texture is selected.
  void SetTextureWrap(bool repeats, PixelSize texture);
  void DeleteUnusedTextureObjects();
  void DrawBackgroundPicture(PixelSize picture);

  std::unique_ptr<GlContext> context_;
  std::optional<TextureEdges> textureEdges_;  ///< Known once the context has been current.
  bool forgoesEdgeClamping_ = false;
  std::map<ImageHandle, TextureObject> textureObjects_;
  MeshLists meshLists_;
};

}  // namespace loomcast
