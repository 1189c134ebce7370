// A Direct3D device on a window's back buffer, with its viewport, materials and lights.
//
// It lasts as long as the window keeps its size. Texture handles die with it.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "engine/device/direct3d/shading.h"
#include "engine/device/direct3d/texture_formats.h"
#include "engine/device/direct3d/win32/window_buffers.h"

namespace loomcast {

class Direct3DContext {
 public:
  /// Null, with the reason reported, when any part cannot be made. `window` owns the message box
  /// that a failing viewport brings up.
  static std::unique_ptr<Direct3DContext> Create(const DirectDrawDisplay& display,
                                                 const D3DDriverRecord& driver,
                                                 std::unique_ptr<WindowBuffers> buffers,
                                                 HWND window);
  ~Direct3DContext();

  const DirectDrawDisplay& Display() const { return display_; }
  const D3DDriverRecord& Driver() const { return driver_; }
  WindowBuffers& Buffers() const { return *buffers_; }
  const TextureFormatTable& TextureFormats() const { return textureFormats_; }
  bool KeepsTexturesInVideoMemory() const;
  /// 0 when the texture gets none.
  D3DTEXTUREHANDLE TakeHandle(IDirect3DTexture2& texture) const;

  // Drawing. Whatever answers false has left its code in the log.

  /// Clears the back buffer and the Z-buffer first.
  [[nodiscard]] bool BeginScene(BackgroundColour colour);
  /// Also takes the lights and the texture off.
  void EndScene();

  bool SetState(D3DRENDERSTATETYPE state, DWORD value);
  void SetTransform(D3DTRANSFORMSTATETYPE which, const Matrix4& matrix);
  void SetLights(const D3DSceneLights& scene);
  bool SetMaterial(const D3DSurfaceMaterial& material, D3DTEXTUREHANDLE texture);

  [[nodiscard]] bool DrawTriangles(std::span<const DeviceVertex> vertices);
  bool DrawScreenTriangles(std::span<D3DTLVERTEX> vertices);

 private:
  Direct3DContext(const DirectDrawDisplay& display, const D3DDriverRecord& driver,
                  std::unique_ptr<WindowBuffers> buffers);

  bool CreateD3DDevice();
  bool ListTextureFormats();
  bool CreateViewport(HWND window);
  bool CreateMaterials();
  /// The handle of `material` once it holds `values`, or nothing.
  std::optional<D3DMATERIALHANDLE> Define(IDirect3DMaterial2& material, D3DMATERIAL values);
  void AddLight(const D3DSceneLight& light);

  const DirectDrawDisplay& display_;
  D3DErrorLog& errors_;
  const D3DDriverRecord driver_;
  TextureFormatTable textureFormats_;

  // Released from the last to the first.
  std::unique_ptr<WindowBuffers> buffers_;
  ComPtr<IDirect3DDevice2> device_;
  ComPtr<IDirect3DViewport2> viewport_;
  ComPtr<IDirect3DMaterial2> objectMaterial_;
  ComPtr<IDirect3DMaterial2> backgroundMaterial_;
  std::vector<ComPtr<IDirect3DLight>> lights_;
};

}  // namespace loomcast
