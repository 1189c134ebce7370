/*
 * Drives frames through Direct3D: it sets up the display, driver, palette and context, then feeds
 * the context with textures, looks and triangles. AttachWindow builds all of these, while
 * RecreateContext rebuilds only the context when the frame changes size. `context_` is the shared
 * sign of readiness: BeginPaint refuses without it, so a failing SetupViewport stops later frames
 * by releasing it. SetupViewport opens the Direct3D scene and EndFrame closes it, and the drawing
 * methods belong in between. Release goes from textures to context to display.
 */
#include "engine/device/direct3d/win32/direct3d_device.h"

#include "engine/core/scope_guard.h"
#include "engine/device/direct3d/direct3d.h"
#include "engine/device/object_look.h"
#include "engine/device/texture_cache.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"

namespace loomcast {
namespace {

HWND AsHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

PixelSize BufferSizeFor(int clientWidth, int clientHeight) {
  // Small or empty client areas still get real surfaces: 300 by 20 gives 300 by 50, and 0 by 0
  // gives 50 by 50.
  constexpr int kSmallestSide = 50;
  return {std::max(clientWidth, kSmallestSide), std::max(clientHeight, kSmallestSide)};
}

/// A white point of the screen, behind everything else.
D3DTLVERTEX BackgroundVertex(int x, int y, double u, double v) {
  D3DTLVERTEX vertex{};
  vertex.sx = static_cast<float>(x);
  vertex.sy = static_cast<float>(y);
  // Just short of the greatest depth, so objects nearer than this cover it later.
  vertex.sz = 0.99999f;
  // All corners share one value, so the texture is spread evenly, without perspective.
  vertex.rhw = 1e-6f;
  vertex.color = 0xFFFFFFFF;
  vertex.tu = static_cast<float>(u);
  vertex.tv = static_cast<float>(v);
  return vertex;
}

}  // namespace

std::unique_ptr<RenderDevice> CreateDirect3DDevice() { return std::make_unique<Direct3DDevice>(); }

// The target

bool Direct3DDevice::Initialize(const DeviceInitRecord& init) {
  Detach();
  Device3D::Initialize(init);
  // This object shows whether DirectDraw works at all. It is dropped on return unless it has taken
  // the screen.
  std::unique_ptr<DirectDrawDisplay> display = DirectDrawDisplay::SetupDirectDraw(errors_);
  if (!display) return false;
  if (HasFeature(DeviceFeature::MayGoFullScreen) && !display->ConsiderFullScreen(init))
    return false;

  // A window gets a DirectDraw object of its own when it is attached.
  if (display->IsExclusive()) display_ = std::move(display);
  return true;
}

DeviceStatus Direct3DDevice::AttachWindow(WindowHandle window, Guides guides) {
  // A null window leaves the present attachment alone.
  if (!window) return DeviceStatus::NoTarget;
  // Runs on the way out of a failure, after the host has been asked, and clears whatever SetUpFor
  // had made by then.
  ScopeGuard undo([&] { Detach(); });
  if (SetUpFor(window, guides)) {
    undo.Dismiss();
    return DeviceStatus::Done;
  }
  AskHost(HostQuestionCode::Direct3DSetupFailed);
  return DeviceStatus::Direct3DSetupFailed;
}

bool Direct3DDevice::SetUpFor(WindowHandle window, Guides guides) {
  // The screen, if it has been taken, or else the window.
  ReleaseDirect3D();
  if (display_ && display_->IsExclusive()) {
    // From here on the desktop window gives the size and is the one that gets attached.
    window = reinterpret_cast<WindowHandle>(GetDesktopWindow());
  } else {
    // The old object is released first, so that two never exist side by side.
    display_.reset();
    display_ = DirectDrawDisplay::SetupDirectDraw(errors_);
    if (!display_ || !display_->SetCooperative(AsHwnd(window), false)) return false;
  }

  // The driver.
  const bool slideShow = HasFeature(DeviceFeature::SlideShow);
  if (!display_->Survey(slideShow)) return false;
  const auto choice = ChooseDriverAndMode(display_->Info(), {RenderPlace::Kind::Window}, errors_);
  if (!choice) return false;
  // Copied, because RecreateContext needs it again long after `choice` has gone.
  driver_ = *choice->driver;

  // What it draws on.
  const std::optional<WindowArea> client = GetClientArea(window);
  // The base class has to be attached by now, since RecreateContext takes its window from
  // AttachedWindow().
  if (!client || Device3D::AttachWindow(window, guides) != DeviceStatus::Done) return false;
  // A display of 8 bits shows its colours through a palette, which must exist before the buffers
  // are made with it.
  if (display_->Info().format.bitsPerPixel == 8) {
    palette_ = CreateDevicePalette(*display_, slideShow);
    if (!palette_) return false;
  }
  return RecreateContext(BufferSizeFor(client->right, client->bottom));
}

bool Direct3DDevice::RecreateContext(PixelSize size) {
  // DirectDraw allows only one front buffer, so the old one goes first.
  context_.reset();
  // The surfaces can be made whatever the driver renders, but it draws only at a depth of a mode.
  if (!display_->Info().modes.FindCompatibleMode(driver_.renderDepths)) return false;
  const HWND window = AsHwnd(AttachedWindow());
  // If either step fails, context_ stays null and the device cannot paint.
  auto buffers = WindowBuffers::Create(*display_, driver_, window, size, palette_.Get());
  if (buffers) context_ = Direct3DContext::Create(*display_, driver_, std::move(buffers), window);
  if (!context_) return false;

  // Background surfaces are of the old size. Other textures only need new handles.
  if (HasFeature(DeviceFeature::SlideShow)) DeviceTextures().Clear();
  // Comes after the new context is in place, because Direct3DTexture::Reload does nothing without
  // one.
  DeviceTextures().ReloadAllTextures();
  SetFixedRenderState();
  return true;
}

// Starting states for a new context, whose device knows nothing of the old one's settings.
// Culling, alpha blending and perspective are missing here because they are set while drawing.
// UseTexture also changes the texture blend mode later.
void Direct3DDevice::SetFixedRenderState() {
  // The blend factors are the reverse of the common pair, so alpha means transparency: at 0.25 the
  // source counts for 0.75 and what is already there for 0.25.
  const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
      {D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD},
      {D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID},
      {D3DRENDERSTATE_ZENABLE, TRUE},
      {D3DRENDERSTATE_ZWRITEENABLE, TRUE},
      {D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL},
      {D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_DECAL},
      {D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_LINEAR},
      {D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_LINEAR},
      {D3DRENDERSTATE_SRCBLEND, D3DBLEND_INVSRCALPHA},
      {D3DRENDERSTATE_DESTBLEND, D3DBLEND_SRCALPHA},
      {D3DRENDERSTATE_ALPHATESTENABLE, FALSE},
      {D3DRENDERSTATE_SPECULARENABLE, !HasFeature(DeviceFeature::NoSpecular)},
      {D3DRENDERSTATE_DITHERENABLE, palette_.Get() != nullptr},
      {D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_NONE},
      {D3DRENDERSTATE_FOGENABLE, FALSE},
      {D3DRENDERSTATE_FOGCOLOR, 0},
  };
  for (const auto& [state, value] : states) context_->SetState(state, value);
}

// Keeps display_, so a screen taken in Initialize survives a new attachment. The textures go while
// their context still exists, and the palette goes after the buffers that were made with it.
void Direct3DDevice::ReleaseDirect3D() {
  DeviceTextures().Clear();
  context_.reset();
  palette_.Reset();
}

void Direct3DDevice::Detach() {
  ReleaseDirect3D();
  // The context holds a reference to the display, so it had to go first.
  display_.reset();
  Device3D::Detach();
}

// Textures

void Direct3DDevice::ResetDeviceData() {
  // Errors that are reported only once may now be reported again.
  errors_.RearmReports();
  Device3D::ResetDeviceData();
  if (HasFeature(DeviceFeature::SlideShow) && context_ && driver_.hardware &&
      driver_.texturesInVideoMemory) {
    // Weighs the free video memory against the number of texels to be held. In all other cases the
    // last budget stays.
    textureBudget_ = TextureBitBudget(display_->Caps().dwVidMemFree, TotalTexelCount(*this));
  }
}

std::unique_ptr<DeviceTexture> Direct3DDevice::CreateTexture() {
  return std::make_unique<Direct3DTexture>(*this);
}

bool Direct3DDevice::TakesBackgroundSurface(PixelSize picture) const {
  // Only an exact fit counts: with buffers of 640 by 480, a picture of 640 by 479 is drawn as a
  // texture. Displays of 8 bits take the texture path too.
  return HasFeature(DeviceFeature::SlideShow) && context_ &&
         picture == context_->Buffers().Size() && display_->Info().format.bitsPerPixel > 8;
}

const Direct3DTexture* Direct3DDevice::SelectTexture(ImageHandle picture) {
  DeviceTexture* const texture = DeviceTextures().FindOrCreateDeviceTexture(picture, *this);
  if (texture) texture->Restore();
  // The cast passes null on, so a picture without a texture needs no test of its own.
  return dynamic_cast<Direct3DTexture*>(texture);
}

D3DTEXTUREHANDLE Direct3DDevice::TextureHandleOf(ImageHandle picture) {
  const Direct3DTexture* texture = SelectTexture(picture);
  return texture ? texture->Handle() : 0;
}

// Decal shows the texel in place of the lit colour, while modulate multiplies the two. The first
// state that fails ends the chain and leaves the later ones as they were.
bool Direct3DDevice::UseTexture(D3DTEXTUREHANDLE texture, bool repeats, bool replacesColour) {
  return context_->SetState(D3DRENDERSTATE_TEXTUREADDRESS,
                            repeats ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP) &&
         context_->SetState(D3DRENDERSTATE_TEXTUREMAPBLEND,
                            replacesColour ? D3DTBLEND_DECAL : D3DTBLEND_MODULATE) &&
         context_->SetState(D3DRENDERSTATE_TEXTUREHANDLE, texture);
}

// The frame

bool Direct3DDevice::SetupViewport(const FrameArea& area) {
  // Sized by the same rule as in SetUpFor, so an unchanged window compares equal and keeps its
  // context.
  const PixelSize size = BufferSizeFor(area.client.Width(), area.client.Height());
  // When RecreateContext fails, context_ is null, so the chain must stop before it reaches
  // Buffers().
  bool ready = (size == context_->Buffers().Size() || RecreateContext(size)) &&
               context_->Buffers().RestoreLostSurfaces();
  if (ready) {
    // The scene is opened last, once the buffers and textures have been seen to.
    DeviceTextures().RestoreAllTextures();
    ready = context_->BeginScene(RenderSettings().background.colour);
  }
  if (!ready) {
    ReleaseDirect3D();
    // ReleaseDirect3D leaves display_ in place, so it can still be told to give the screen back.
    display_->LeaveFullScreen();
    return false;
  }

  context_->SetTransform(D3DTRANSFORMSTATE_VIEW, Matrix4());
  context_->SetTransform(D3DTRANSFORMSTATE_PROJECTION, D3DProjectionMatrix(size));
  context_->SetState(D3DRENDERSTATE_TEXTUREPERSPECTIVE,
                     driver_.perspectiveTextures && GetViewState().perspective);
  return true;
}

void Direct3DDevice::SetBlending(bool on) {
  context_->SetState(D3DRENDERSTATE_ALPHABLENDENABLE, on);
}

void Direct3DDevice::ClearBackground() {
  const ImageBase* picture = VisibleBackgroundPicture(options_);
  const Direct3DTexture* texture =
      picture ? SelectTexture(RenderSettings().background.picture) : nullptr;
  // The colour that BeginScene cleared to then stays as the background.
  if (!texture) return;
  // A copy comes before drawing. The texture has such a surface only if TakesBackgroundSurface
  // agreed when it was loaded.
  if (IDirectDrawSurface* surface = texture->BackgroundSurface()) {
    context_->Buffers().CopyToBackBuffer(*surface);
  } else if (texture->Handle() != 0) {
    DrawBackgroundQuad(texture->Handle(), picture->GetSize());
  }
}

void Direct3DDevice::DrawBackgroundQuad(D3DTEXTUREHANDLE texture, PixelSize picture) {
  UseTexture(texture, true, true);
  // The order of the corners no longer matters. DrawRun sets the cull mode again for each run, so
  // nothing has to be put back.
  context_->SetState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  context_->SetMaterial({.diffuse = {1, 1, 1}, .ambient = {1, 1, 1}}, texture);

  // Unless it is tiled, the whole picture is stretched over the frame.
  const bool tiled = RenderSettings().background.placement == BackgroundPlacement::Tile;
  const PixelSize placed = tiled ? GetFrameSize() : picture;
  // Coordinates past 1 repeat the picture: tiled over 640 pixels, a picture 256 wide ends at 640 /
  // 256 = 2.5. When it is stretched, both are 1.
  const double u = 1.0 * placed.width / picture.width, v = 1.0 * placed.height / picture.height;

  const PixelRect frame = GetFrameRect();
  // Outside a slide show the quad reaches one pixel past the frame on the right and at the bottom,
  // and `u` and `v` are reached at that outer edge.
  const int overlap = HasFeature(DeviceFeature::SlideShow) ? 0 : 1;
  const int right = frame.right + overlap, bottom = frame.bottom + overlap;
  const D3DTLVERTEX topLeft = BackgroundVertex(frame.left, frame.top, 0, 0);
  const D3DTLVERTEX bottomRight = BackgroundVertex(right, bottom, u, v);
  // Two triangles that share the diagonal from top left to bottom right.
  D3DTLVERTEX quad[] = {topLeft,     BackgroundVertex(right, frame.top, u, 0),
                        bottomRight, topLeft,
                        bottomRight, BackgroundVertex(frame.left, bottom, 0, v)};
  context_->DrawScreenTriangles(quad);
}

void Direct3DDevice::SetupLights() { context_->SetLights(CollectSceneLights()); }

void Direct3DDevice::DrawObject(ObjectId object, const DeviceMesh& mesh) {
  const ObjectRecord& record = GetSceneObject(object);
  const Matrix4 world = ObjectToViewMatrix(object);
  // SplitByFacing gets the same matrix below, so its facing tests agree with where Direct3D puts
  // the triangles.
  context_->SetTransform(D3DTRANSFORMSTATE_WORLD, world);

  // The look of the whole object.
  const MaterialSummary materials = SummariseMaterials(record, options_);
  const D3DSurfaceMaterial material = LinkMaterial(record, materials, HasGuides());
  // With polygon materials, SetPolygonLook picks a texture for each style, so the object starts
  // with none.
  const bool hasOneTexture = material.textured && !record.flags.Has(ObjectFlag::PolygonMaterials);
  const D3DTEXTUREHANDLE texture = hasOneTexture ? TextureHandleOf(materials.picture) : 0;
  // Called even for handle 0, because the texture of the object before would otherwise stay set. A
  // failure is only reported, and the object is still drawn.
  if (!UseTexture(texture, materials.repeats, record.flags.Has(ObjectFlag::Unlit)) ||
      !context_->SetMaterial(material, texture)) {
    errors_.ReportOnce("D3D ProcessLinkMaterial Error.\n", HostQuestionCode::LinkMaterialFailed);
  }

  // Its triangles, with what their polygons change about that.
  const bool culls = CullsBackFaces(record, options_.culling);
  // Empty at first, so the first run always gets its look. A run that differs from the last only
  // in the side seen keeps the look already set.
  std::optional<PartStyle> style;
  for (const TriangleRun& run : SplitByFacing(mesh, record.Model(), world)) {
    if (std::exchange(style, run.style) != run.style) SetPolygonLook(record, materials, run.style);
    // One run that fails gives up the rest of the object.
    if (!DrawRun(run, mesh, culls)) return;
  }
}

void Direct3DDevice::SetPolygonLook(const ObjectRecord& object, const MaterialSummary& materials,
                                    const PartStyle& style) {
  if (object.flags.Has(ObjectFlag::PolygonMaterials)) {
    const ImageHandle picture = FindPartTexture(object, style, options_);
    const D3DTEXTUREHANDLE texture = TextureHandleOf(picture);
    const bool set = context_->SetState(D3DRENDERSTATE_TEXTUREHANDLE, texture) &&
                     context_->SetMaterial(LinkMaterial(object, materials, HasGuides()), texture);
    // Handle 0 is an error only if there is a picture, since a part without one is simply
    // untextured.
    if (!set || (picture && texture == 0)) {
      errors_.ReportOnce("D3D ProcessPolyTextureMap Error.\n",
                         HostQuestionCode::PolygonTextureFailed);
    }
  }
  // With both flags set, this material replaces the one set above, while the texture render state
  // stays.
  if (object.flags.Has(ObjectFlag::PolygonColours)) {
    const SceneColour colour = style.ColourOr(object.colour);
    if (!context_->SetMaterial(PolygonMaterial(object, materials, colour, HasGuides()), 0)) {
      errors_.ReportOnce("D3D ProcessPolyMaterial Error.\n",
                         HostQuestionCode::PolygonMaterialFailed);
    }
  }
}

bool Direct3DDevice::DrawRun(const TriangleRun& run, const DeviceMesh& mesh, bool culls) {
  std::span vertices = std::span(mesh.vertices).subspan(run.firstVertex, run.vertexCount);
  // The mesh is const, so the normals are turned in a copy, and the corners keep their order,
  // which leaves culling unaffected. The copy is a member so that its memory is reused, and
  // `vertices` points into it until the next such run overwrites it.
  if (run.seenFromBehind) {
    turnedVertices_.assign(vertices.begin(), vertices.end());
    for (DeviceVertex& vertex : turnedVertices_) vertex.normal = -vertex.normal;
    vertices = turnedVertices_;
  }

  // Switching Z writes off and on makes a driver take notice of the setting again.
  const D3DCULL backs = run.style.clockwise ? D3DCULL_CCW : D3DCULL_CW;
  return context_->SetState(D3DRENDERSTATE_ZWRITEENABLE, FALSE) &&
         context_->SetState(D3DRENDERSTATE_ZWRITEENABLE, TRUE) &&
         context_->SetState(D3DRENDERSTATE_CULLMODE, culls ? backs : D3DCULL_NONE) &&
         context_->DrawTriangles(vertices);
}

void Direct3DDevice::EndFrame() { context_->EndScene(); }

void Direct3DDevice::Present() {
  // A partial paint has left out the objects elsewhere, so only its own part may be shown.
  const FrameArea& area = CurrentArea();
  // A failed SetupViewport leaves no context, and the screen then stays as it was.
  if (context_) context_->Buffers().BlitBackToFront(area.partial.value_or(area.client));
}

}  // namespace loomcast
