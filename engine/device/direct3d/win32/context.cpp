/*
 * Wraps one Direct3D device and carries the engine's values over to it. Creation goes from the
 * device to the viewport to the materials, and a failure anywhere throws the whole context away. A
 * frame then runs from BeginScene through transforms, lights, materials and triangles to EndScene,
 * which drops that frame's lights. Failures go to the display's error log, and callers see a plain
 * bool or an empty handle.
 */
#include "engine/device/direct3d/win32/context.h"

#include <bit>
#include <cfloat>
#include <cmath>

#include "platform/window.h"

namespace loomcast {
namespace {

// DrawTriangles hands DeviceVertex arrays to Direct3D as D3DVERTEX without converting them, so the
// two must keep one layout. This catches only a change of size.
static_assert(sizeof(DeviceVertex) == sizeof(D3DVERTEX));

/// Whole triangles, and few enough for the oldest drivers.
constexpr size_t kMostVerticesAtOnce = 1023;

// Runs once for each format that EnumTextureFormats offers. `list` is the vector that
// ListTextureFormats passed in.
HRESULT CALLBACK AppendTextureFormat(DDSURFACEDESC* format, void* list) {
  return AppendEnumerated(list, ToSurfaceFormat(format->ddpfPixelFormat));
}

void ShowD3DError(std::string_view message, HRESULT result, HWND owner) {
  ShowMessageBox(FormatD3DError(message, result), "D3D Example Message",
                 reinterpret_cast<WindowHandle>(owner));
}

D3DMATERIAL ToMaterial(const D3DSurfaceMaterial& material, D3DTEXTUREHANDLE texture) {
  auto values = Sized<D3DMATERIAL>();
  values.diffuse = std::bit_cast<D3DCOLORVALUE>(material.diffuse);
  values.ambient = std::bit_cast<D3DCOLORVALUE>(material.ambient);
  values.specular = std::bit_cast<D3DCOLORVALUE>(material.specular);
  values.emissive = std::bit_cast<D3DCOLORVALUE>(material.emissive);
  values.power = material.power;
  values.hTexture = texture;
  values.dwRampSize = 1;
  return values;
}

D3DLIGHT ToLight(const D3DSceneLight& light) {
  const auto toVector = [](Vec3 v) { return D3DVECTOR{{v.x}, {v.y}, {v.z}}; };
  auto values = Sized<D3DLIGHT>();
  // A kind other than distant or spot stays a point light.
  values.dltType = D3DLIGHT_POINT;
  if (light.kind == LightKind::Distant) values.dltType = D3DLIGHT_DIRECTIONAL;
  if (light.kind == LightKind::Spot) values.dltType = D3DLIGHT_SPOT;
  values.dcvColor = std::bit_cast<D3DCOLORVALUE>(light.colour);
  values.dvPosition = toVector(light.position);
  values.dvDirection = toVector(light.direction);
  // About the greatest range whose square still fits in a float, so in effect distance cuts no
  // light off.
  values.dvRange = std::sqrt(FLT_MAX);
  values.dvAttenuation0 = 1;
  values.dvTheta = light.innerCone;
  values.dvPhi = light.outerCone;
  return values;
}

}  // namespace

// Making it

std::unique_ptr<Direct3DContext> Direct3DContext::Create(const DirectDrawDisplay& display,
                                                         const D3DDriverRecord& driver,
                                                         std::unique_ptr<WindowBuffers> buffers,
                                                         HWND window) {
  std::unique_ptr<Direct3DContext> context(
      new Direct3DContext(display, driver, std::move(buffers)));
  // The order matters, as CreateViewport adds its viewport to the device made just before. After a
  // failure the half-built context is destroyed on return.
  const bool complete =
      context->CreateD3DDevice() && context->CreateViewport(window) && context->CreateMaterials();
  return complete ? std::move(context) : nullptr;
}

// The display and its error log are kept by reference and must outlive the context. The driver
// record is copied.
Direct3DContext::Direct3DContext(const DirectDrawDisplay& display, const D3DDriverRecord& driver,
                                 std::unique_ptr<WindowBuffers> buffers)
    : display_(display), errors_(display.Errors()), driver_(driver), buffers_(std::move(buffers)) {}

Direct3DContext::~Direct3DContext() {
  // The viewport comes off the device while both still exist, before the members are released. It
  // is made only after the device, so device_ is set whenever viewport_ is.
  if (viewport_) device_->DeleteViewport(viewport_.Get());
}

bool Direct3DContext::CreateD3DDevice() {
  const HRESULT result = display_.Direct3D().CreateDevice(std::bit_cast<GUID>(driver_.guid),
                                                          &buffers_->BackBuffer(), &device_);
  // A driver without perspective textures is not asked for formats, so its table stays as it was
  // constructed.
  return errors_.Check(result, "Create D3D device failed.\n%s") &&
         (!driver_.perspectiveTextures || ListTextureFormats());
}

bool Direct3DContext::ListTextureFormats() {
  std::vector<SurfaceFormat> offered;
  const HRESULT result = device_->EnumTextureFormats(AppendTextureFormat, &offered);
  textureFormats_ = TextureFormatTable(offered);
  return errors_.Check(result, "Enumeration of texture formats failed.\n%s");
}

// Each failure is both shown in a box and logged, and the first one ends the chain. The viewport
// has to be added to the device before it can become the current one.
bool Direct3DContext::CreateViewport(HWND window) {
  const auto check = [&](HRESULT result, std::string_view message) {
    if (FAILED(result)) ShowD3DError(message, result, window);
    return errors_.Check(result);
  };
  auto area = Sized<D3DVIEWPORT2>();
  area.dwWidth = buffers_->Size().width;
  area.dwHeight = buffers_->Size().height;
  // The clip volume runs from -1 to 1 across and from 1 at the top down to -1, which is the space
  // that D3DProjectionMatrix maps into.
  area.dvClipX = -1;
  area.dvClipY = 1;
  area.dvClipWidth = area.dvClipHeight = 2;
  area.dvMaxZ = 1;
  return check(display_.Direct3D().CreateViewport(&viewport_, nullptr),
               "Create D3D viewport failed.\n%s") &&
         check(device_->AddViewport(viewport_.Get()), "Add D3D viewport failed.\n%s") &&
         check(viewport_->SetViewport2(&area), "SetViewport failed.\n%s") &&
         check(device_->SetCurrentViewport(viewport_.Get()), "SetCurrentViewport() failed.\n%s");
}

// There are two materials because SetMaterial keeps rewriting the object's during a frame, while
// the background's is defined once in BeginScene.
bool Direct3DContext::CreateMaterials() {
  return errors_.Check(display_.Direct3D().CreateMaterial(&objectMaterial_, nullptr)) &&
         errors_.Check(display_.Direct3D().CreateMaterial(&backgroundMaterial_, nullptr));
}

// Textures

bool Direct3DContext::KeepsTexturesInVideoMemory() const {
  auto hardware = Sized<D3DDEVICEDESC>(), emulation = Sized<D3DDEVICEDESC>();
  // A driver that fails to report its capabilities counts as software. Software keeps textures in
  // video memory only when it cannot take them from system memory.
  const bool isHardware =
      SUCCEEDED(device_->GetCaps(&hardware, &emulation)) && hardware.dcmColorModel != 0;
  return driver_.texturesInVideoMemory && (isHardware || !driver_.texturesInSystemMemory);
}

D3DTEXTUREHANDLE Direct3DContext::TakeHandle(IDirect3DTexture2& texture) const {
  D3DTEXTUREHANDLE handle = 0;
  return errors_.Check(texture.GetHandle(device_.Get(), &handle)) ? handle : 0;
}

// Drawing

bool Direct3DContext::BeginScene(BackgroundColour colour) {
  // Colour channels have 16 bits: 0xFFFF becomes 1 and 0x3333 becomes 0.2.
  constexpr float kFullChannel = 0xFFFF;
  const D3DSurfaceMaterial background{
      .diffuse = {colour.red / kFullChannel, colour.green / kFullChannel,
                  colour.blue / kFullChannel, 0},
      .ambient = {1, 1, 1, 0}};
  const auto handle = Define(*backgroundMaterial_.Get(), ToMaterial(background, 0));
  D3DRECT all{{0}, {0}, {buffers_->Size().width}, {buffers_->Size().height}};
  // `handle` tests whether the material could be defined, not whether its number is nonzero. The
  // background has to be set before Clear, which fills the target with it.
  return handle && errors_.Check(viewport_->SetBackground(*handle)) &&
         errors_.Check(viewport_->Clear(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) &&
         errors_.Check(device_->BeginScene());
}

void Direct3DContext::EndScene() {
  // Any texture may be gone by the next frame.
  SetState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
  errors_.Check(device_->EndScene());
  // SetLights makes new lights for each frame, so without this they would pile up on the viewport.
  for (const ComPtr<IDirect3DLight>& light : lights_) viewport_->DeleteLight(light.Get());
  lights_.clear();
}

bool Direct3DContext::SetState(D3DRENDERSTATETYPE state, DWORD value) {
  return errors_.Check(device_->SetRenderState(state, value));
}

void Direct3DContext::SetTransform(D3DTRANSFORMSTATETYPE which, const Matrix4& matrix) {
  auto transposed = std::bit_cast<D3DMATRIX>(matrix.Transposed());
  errors_.Check(device_->SetTransform(which, &transposed));
}

void Direct3DContext::SetLights(const D3DSceneLights& scene) {
  errors_.Check(device_->SetLightState(D3DLIGHTSTATE_AMBIENT, scene.ambient.Word()),
                "Creating ambient light failed.\n%s");
  for (const D3DSceneLight& light : scene.lights) AddLight(light);
}

// A light that cannot be made or filled in is reported and left out, and the others still go on.
void Direct3DContext::AddLight(const D3DSceneLight& light) {
  ComPtr<IDirect3DLight> made;
  if (!errors_.Check(display_.Direct3D().CreateLight(&made, nullptr),
                     "Creating light failed.\n%s")) {
    return;
  }
  lights_.push_back(made);
  D3DLIGHT values = ToLight(light);
  if (errors_.Check(made->SetLight(&values))) errors_.Check(viewport_->AddLight(made.Get()));
}

// Overwrites what the material object held before, so one object serves one look at a time.
std::optional<D3DMATERIALHANDLE> Direct3DContext::Define(IDirect3DMaterial2& material,
                                                         D3DMATERIAL values) {
  D3DMATERIALHANDLE handle = 0;
  const bool defined = errors_.Check(material.SetMaterial(&values)) &&
                       errors_.Check(material.GetHandle(device_.Get(), &handle));
  return defined ? std::optional(handle) : std::nullopt;
}

bool Direct3DContext::SetMaterial(const D3DSurfaceMaterial& material, D3DTEXTUREHANDLE texture) {
  const auto handle = Define(*objectMaterial_.Get(), ToMaterial(material, texture));
  // This does not touch the texture render state, which callers set for themselves.
  return handle && errors_.Check(device_->SetLightState(D3DLIGHTSTATE_MATERIAL, *handle));
}

// Expects whole triangles, so the size must be a multiple of 3. An empty span draws nothing and
// succeeds.
bool Direct3DContext::DrawTriangles(std::span<const DeviceVertex> vertices) {
  // The limit is 341 triangles, so a cut never splits one: 2400 vertices go as 1023, 1023 and 354.
  for (size_t first = 0; first < vertices.size(); first += kMostVerticesAtOnce) {
    const size_t count = std::min(vertices.size() - first, kMostVerticesAtOnce);
    if (!errors_.Check(device_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_VERTEX,
                                              const_cast<DeviceVertex*>(&vertices[first]), count,
                                              D3DDP_WAIT))) {
      return false;
    }
  }
  return true;
}

// These vertices are already lit and in screen coordinates, so transforms and lights do not change
// them. They go in one call, without the batches of DrawTriangles, so the span should stay short.
bool Direct3DContext::DrawScreenTriangles(std::span<D3DTLVERTEX> vertices) {
  return errors_.Check(device_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, vertices.data(),
                                              vertices.size(), D3DDP_WAIT));
}

}  // namespace loomcast
