// The render device over the immediate mode of DirectX 5, for a window.
//
// It draws in a back buffer and copies that to the screen. When the buffers cannot be kept up, it
// draws nothing more until it is attached again. It holds nothing of DirectX while it is detached,
// unless `Initialize` has taken the screen, so it may be made and destroyed under the loader lock.
#pragma once

#include <memory>
#include <vector>

#include "engine/device/device_3d.h"
#include "engine/device/direct3d/transforms.h"
#include "engine/device/direct3d/win32/direct3d_texture.h"

namespace loomcast {

class Direct3DDevice final : public Device3D {
 public:
  ~Direct3DDevice() override { Detach(); }

  /// False when there is no DirectDraw. With `MayGoFullScreen` it may take the screen, which it
  /// then draws on in place of the next window.
  bool Initialize(const DeviceInitRecord& init) override;
  /// `Direct3DSetupFailed` leaves the device detached.
  DeviceStatus AttachWindow(WindowHandle window, Guides guides = Guides::Off) override;
  void Detach() override;
  void ResetDeviceData() override;
  std::unique_ptr<DeviceTexture> CreateTexture() override;

  const D3DErrorLog& Errors() const { return errors_; }

  // For its textures.

  /// Null while the device cannot draw.
  const Direct3DContext* Context() const { return context_.get(); }
  /// The most bits that a texel should take.
  int TextureBudget() const { return textureBudget_; }
  /// Whether a background picture of that size is better copied than drawn.
  bool TakesBackgroundSurface(PixelSize picture) const;

 private:
  bool SetUpFor(WindowHandle window, Guides guides);
  bool RecreateContext(PixelSize size);
  void SetFixedRenderState();
  void ReleaseDirect3D();

  bool BeginPaint() override { return context_ != nullptr; }
  void SetupRenderState() override {}
  bool SetupViewport(const FrameArea& area) override;
  void SetBlending(bool on) override;
  void ClearBackground() override;
  void SetupLights() override;
  void DrawObject(ObjectId object, const DeviceMesh& mesh) override;
  void EndFrame() override;
  void Present() override;

  /// The picture's texture, ready to draw with, or null.
  const Direct3DTexture* SelectTexture(ImageHandle picture);
  D3DTEXTUREHANDLE TextureHandleOf(ImageHandle picture);
  void DrawBackgroundQuad(D3DTEXTUREHANDLE texture, PixelSize picture);
  bool UseTexture(D3DTEXTUREHANDLE texture, bool repeats, bool replacesColour);
  void SetPolygonLook(const ObjectRecord& object, const MaterialSummary& materials,
                      const PartStyle& style);
  bool DrawRun(const TriangleRun& run, const DeviceMesh& mesh, bool culls);

  D3DErrorLog errors_;
  std::unique_ptr<DirectDrawDisplay> display_;
  D3DDriverRecord driver_;
  ComPtr<IDirectDrawPalette> palette_;  ///< Only on a display of 256 colours.
  std::unique_ptr<Direct3DContext> context_;
  int textureBudget_ = kFullTextureBudget;

  std::vector<DeviceVertex> turnedVertices_;
};

}  // namespace loomcast
