/*
 * Paints frames through hooks that run between BeginPaint, which makes the context current, and
 * Present, which releases it. AttachWindow and OpenBitmapSurface bring in a context through
 * UseContext, which also empties the stores of texture names and display lists that belonged to
 * the old one. DrawObject walks a mesh's batches, changes material and texture only where they
 * differ from the batch before, and leaves the triangles to the mesh lists. Background and flat
 * overlays are unprojected from pixels into view space, so they share the scene's projection.
 */
#include "engine/device/opengl/opengl_device.h"

#include "engine/device/opengl/gl_lights.h"
#include "engine/device/opengl/gl_state.h"
#include "engine/device/opengl/opengl_texture.h"
#include "engine/device/opengl/texture_edges.h"
#include "engine/device/texture_cache.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"

namespace loomcast {
namespace {

// Depths in view space, in target distances. The backdrop lies just inside the far plane.
constexpr double kBackdrop = 8;
// Slightly behind the backdrop, so that rectangles drawn there stand in front: at a target
// distance of 10 the picture lies at 80.05 and they at 80.
constexpr double kBackgroundPicture = 8.005;

/// `GL_CLAMP_TO_EDGE` of OpenGL 1.2, which both edge-clamp extensions share.
constexpr GLint kGlClampToEdge = 0x812F;

std::string_view GlString(GLenum name) {
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text ? text : "";
}

/// The view-space point on the backdrop that is seen at a pixel of the view.
Vec3 OnBackdrop(int x, int y) {
  const Vec3 point = UnprojectScreenPoint(x, y, 0);
  // The unprojected point lies at the target distance. Under perspective a sight line spreads in
  // proportion to depth, so x = 2 there becomes 16 at 8 times the depth; parallel sight lines keep
  // x = 2.
  const double spread = GetViewState().perspective ? kBackdrop : 1;
  return MakeVec3(point.x * spread, point.y * spread, kBackdrop * CameraTargetDistance());
}

/// In view space, at the target distance.
std::vector<Vec3> OnTargetPlane(std::span<const ScreenPoint> points) {
  std::vector<Vec3> result;
  for (const ScreenPoint point : points)
    result.push_back(UnprojectScreenPoint(point.x, point.y, 0));
  return result;
}

/// The part of the background picture that covers the frame. It may reach beyond the picture.
PixelRect ShownBackgroundRect(PixelSize picture) {
  const PixelRect frame = GetFrameSize().ToRect();
  switch (RenderSettings().background.placement) {
    case BackgroundPlacement::Tile:
      // One frame pixel takes one picture pixel: a frame 800 wide over a picture 256 wide ends at
      // texture coordinate 3.125, and GL_REPEAT supplies the tiles.
      return frame;
    case BackgroundPlacement::Stretch:
      return picture.ToRect();
    default:
      return FitRectangle(picture.ToRect(), 1, frame, 1, FitMode::Crop).source;
  }
}

GlMaterial MaterialFor(const ObjectRecord& object, const MaterialSummary& materials,
                       SceneColour colour, bool textured) {
  const double scale = ColourScale(object, materials);
  const double transparency = colour.transparency * scale / 255;
  const double highlight = object.highlightStrength;
  const GLfloat shininess = ShininessExponent(object.highlightSize);

  // Modulation multiplies the texels by the lit material, so that is a grey here: the object's own
  // hue would tint the picture.
  if (textured) {
    const double white = scale - transparency;
    return {.ambient = MakeGlColour(white, white, white, white),
            .diffuse = MakeGlColour(white, white, white, white),
            .specular = MakeGlColour(highlight, highlight, highlight, scale),
            .shininess = shininess};
  }
  const GlColour full = ScaledColour(colour, scale / 255, transparency);
  if (object.flags.Has(ObjectFlag::Unlit)) return {.emission = full};
  return {.ambient = full,
          .diffuse = ScaledColour(colour, scale / 382, transparency),
          .specular = MakeGlColour(highlight, highlight, highlight, transparency),
          .shininess = shininess};
}

/// Points in view space.
void DrawOverlay(GLenum primitive, std::span<const Vec3> points, Pixel colour) {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  // Lighting stays enabled, which takes colours from the material and not from glColor. Emission
  // shows without any light.
  GlMaterial{.emission = MakeGlColour(colour.red / 256.0, colour.green / 256.0, colour.blue / 256.0,
                                      colour.alpha / 256.0)}
      .Apply();
  glBegin(primitive);
  for (const Vec3 point : points) glVertex3f(point.x, point.y, point.z);
  glEnd();
}

// With the depth test off OpenGL neither compares nor writes depths, so these points cover the
// scene whatever plane they lie on.
void DrawOverlayOnTop(GLenum primitive, std::span<const ScreenPoint> points, Pixel colour) {
  glDisable(GL_DEPTH_TEST);
  DrawOverlay(primitive, OnTargetPlane(points), colour);
  glEnable(GL_DEPTH_TEST);
}

}  // namespace

// The target

bool OpenGLDevice::SetOptions(const DeviceOptions& options) {
  // Compared before the base class takes the new options over. Filter and shading need no rebuild,
  // since SelectTexture and SetupRenderState read them anew.
  const bool rebuild = options.textures != options_.textures || options.culling != options_.culling;
  Device3D::SetOptions(options);
  return rebuild;
}

// A null window returns before anything is touched, so the old target stays. Without a context the
// base class still attaches the window, and BeginPaint returns false.
DeviceStatus OpenGLDevice::AttachWindow(WindowHandle window, Guides guides) {
  if (!window) return DeviceStatus::NoTarget;
  // A window takes one drawing surface at a time, so the old one goes first.
  UseContext(nullptr);
  UseContext(GlContext::ForWindow(window));
  const DeviceStatus status = Device3D::AttachWindow(window, guides);
  return context_ ? status : DeviceStatus::Failed;
}

// The new context is made before the old one goes, so a failure leaves the device as it was.
bool OpenGLDevice::OpenBitmapSurface(PixelSize size) {
  std::unique_ptr<GlContext> context = GlContext::ForBitmap(size.width, size.height);
  if (!context) return false;
  UseContext(std::move(context));
  return true;
}

void OpenGLDevice::Detach() {
  UseContext(nullptr);
  Device3D::Detach();
}

// Names and revisions from the old context must not survive: a matching revision would make
// SelectTexture skip the upload and bind a texture without an image. Emptying the stores makes no
// OpenGL call, so no context need be current.
void OpenGLDevice::UseContext(std::unique_ptr<GlContext> context) {
  textureObjects_.clear();
  meshLists_ = {};
  textureEdges_.reset();
  context_ = std::move(context);
  if (context_ && context_->IsAccelerated()) options_.accelerated = true;
}

bool OpenGLDevice::IsMemoryShort(uint64_t polygons, uint64_t availableBytes) const {
  constexpr uint64_t kBytesPerPolygon = 4000;
  return availableBytes < polygons * kBytesPerPolygon;
}

// Textures

std::unique_ptr<DeviceTexture> OpenGLDevice::CreateTexture() {
  return std::make_unique<OpenGLTexture>();
}

bool OpenGLDevice::SelectTexture(ImageHandle picture, TextureUse use) {
  DeviceTexture* const texture = DeviceTextures().FindOrCreateDeviceTexture(picture, *this);
  const bool usable = texture && texture->GetPixelData();
  SetGlEnabled(GL_TEXTURE_2D, usable);
  if (!usable) return false;

  TextureObject& object = textureObjects_[picture];
  if (object.name == 0) glGenTextures(1, &object.name);
  glBindTexture(GL_TEXTURE_2D, object.name);
  // The exchange records the revision while comparing it, so an unchanged picture is uploaded once
  // and afterwards only bound.
  if (std::exchange(object.revision, texture->Revision()) != texture->Revision()) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, texture->GetSize().width, texture->GetSize().height, 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, texture->GetPixelData());
  }

  const GLint filter = options_.textureFilter == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  // OpenGL's default minifying filter wants mipmaps, and none are uploaded; left at that, the
  // texture would count as incomplete and not be applied.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  SetTextureWrap(use.repeats, texture->GetSize());
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, use.replacesColour ? GL_DECAL : GL_MODULATE);
  return true;
}

void OpenGLDevice::SetTextureWrap(bool repeats, PixelSize texture) {
  // BeginPaint must have chosen the edges by now, as an empty optional may not be read.
  const bool clampsToEdge = *textureEdges_ == TextureEdges::ClampToEdge;
  const GLint wrap = repeats ? GL_REPEAT : clampsToEdge ? kGlClampToEdge : GL_CLAMP;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);

  const Matrix4 coordinates = repeats || clampsToEdge ? Matrix4() : HalfTexelInsideMatrix(texture);
  glMatrixMode(GL_TEXTURE);
  // OpenGL reads the sixteen values column by column, hence the transposition.
  glLoadMatrixf(coordinates.Transposed().m.data());
  glMatrixMode(GL_MODELVIEW);
}

void OpenGLDevice::DeleteUnusedTextureObjects() {
  std::erase_if(textureObjects_, [](const auto& entry) {
    if (DeviceTextures().FindDeviceTexture(entry.first)) return false;
    glDeleteTextures(1, &entry.second.name);
    return true;
  });
}

// The frame

bool OpenGLDevice::BeginPaint() {
  if (!context_ || !context_->MakeCurrent()) return false;
  // The version and extension strings need a current context, so the choice waits for the first
  // paint. UseContext empties it, and the next context is asked afresh.
  if (!textureEdges_) {
    textureEdges_ = forgoesEdgeClamping_
                        ? TextureEdges::HalfTexelInside
                        : ChooseTextureEdges(GlString(GL_VERSION), GlString(GL_EXTENSIONS));
  }
  DeleteUnusedTextureObjects();
  return true;
}

void OpenGLDevice::SetupRenderState() {
  glShadeModel(options_.smoothShading ? GL_SMOOTH : GL_FLAT);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_NORMALIZE);
  SetGlEnabled(GL_POLYGON_SMOOTH, options_.smoothEdges);
  glEnable(GL_LIGHTING);
  // Faces that are not culled can show their backs, which are then lit with the normal reversed.
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
}

bool OpenGLDevice::SetupViewport(const FrameArea& area) {
  // A partial paint sees only its own share of the view.
  const int width = area.client.Width(), height = area.client.Height();
  const PixelRect part = area.partial.value_or(PixelRect{0, 0, width, height});
  // OpenGL counts rows from the bottom. In a view of 800 by 600, a part from (200, 150) to (400,
  // 300) gets a viewport at (200, 300), 200 by 150 in size, and below it the ranges 0.25 to 0.5
  // across and 0.5 to 0.75 up.
  glViewport(part.left, height - part.bottom, part.Width(), part.Height());
  glScissor(part.left, height - part.bottom, part.Width(), part.Height());
  // glClear ignores the viewport, so without the scissor a partial paint would wipe the whole
  // surface.
  SetGlEnabled(GL_SCISSOR_TEST, area.partial.has_value());
  ViewRange across = horizontalRange_, up = verticalRange_;
  if (area.partial) {
    across = {1.0 * part.left / width, 1.0 * part.right / width};
    up = {1 - 1.0 * part.bottom / height, 1 - 1.0 * part.top / height};
  }

  const ProjectionWindow window = GetProjectionWindow();
  const bool perspective = GetViewState().perspective;
  // The projection window is measured at the target distance, while glFrustum wants its extents on
  // the near plane, at kNearPlane times that distance. For glOrtho they are the same at every
  // depth.
  const double distance = CameraTargetDistance(), scale = perspective ? kNearPlane : 1;
  const auto x = [&](double share) { return scale * (window.xMin + share * window.Width()); };
  const auto y = [&](double share) { return scale * (window.yMin + share * window.Height()); };
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  (perspective ? glFrustum : glOrtho)(x(across.low), x(across.high), y(up.low), y(up.high),
                                      kNearPlane * distance, kFarPlane * distance);

  // OpenGL looks down its negative z axis, and view space along its positive one.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glScaled(1, 1, -1);
  return true;
}

void OpenGLDevice::SetBlending(bool on) {
  SetGlEnabled(GL_BLEND, on);
  // Alpha weighs what is already there: 0.25 keeps a quarter of it and adds three quarters of the
  // new colour, and 0 covers it completely.
  glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
}

void OpenGLDevice::ClearBackground() {
  const Background& background = RenderSettings().background;
  const bool black = background.kind == BackgroundKind::Black || GetViewSettings().authoringView;
  const BackgroundColour colour = black ? BackgroundColour() : background.colour;
  // A full channel is 0xFF00, so 0x7F80 becomes 0.5.
  constexpr GLfloat kFullChannel = 0xFF00;
  glClearColor(colour.red / kFullChannel, colour.green / kFullChannel, colour.blue / kFullChannel,
               0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  if (const ImageBase* picture = VisibleBackgroundPicture(options_)) {
    DrawBackgroundPicture(picture->GetSize());
  }
}

void OpenGLDevice::DrawBackgroundPicture(PixelSize picture) {
  const ImageHandle handle = RenderSettings().background.picture;
  if (!SelectTexture(handle, {.repeats = true, .replacesColour = true})) return;

  // The frame's `top` is its lower edge, which takes the picture's bottom row.
  const PixelRect frame = GetFrameRect(), shown = ShownBackgroundRect(picture);
  const double depth = kBackgroundPicture * CameraTargetDistance();
  const auto corner = [&](int frameX, int frameY, double column, double row) {
    const Vec3 point = OnBackdrop(frameX, frameY);
    glTexCoord2d(column / picture.width, row / picture.height);
    glVertex3d(point.x, point.y, depth);
  };
  glBegin(GL_POLYGON);
  glNormal3d(0, 0, -1);
  corner(frame.left, frame.top, shown.left, shown.bottom);
  corner(frame.right, frame.top, shown.right, shown.bottom);
  corner(frame.right, frame.bottom, shown.right, shown.top);
  corner(frame.left, frame.bottom, shown.left, shown.top);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

void OpenGLDevice::SetupLights() {
  GLint available = 0, used = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &available);
  for (const ObjectId object : ObjectSlots() | std::views::filter(IsShiningObject)) {
    if (used == available) break;
    // OpenGL transforms a light's position by the modelview matrix of the moment it is set, so the
    // object's matrix must be in place around the call.
    const GlMatrixScope scope(ObjectToViewMatrix(object));
    SetupLight(GL_LIGHT0 + used++, object);
  }
  // A light left on by a frame that had more of them would go on shining.
  for (GLint i = 0; i < available; ++i) SetGlEnabled(GL_LIGHT0 + i, i < used);

  const bool glyphs = HasFeature(DeviceFeature::LightGlyphs) && GetViewSettings().authoringView;
  for (const ObjectId object : ObjectSlots() | std::views::filter(IsShiningObject)) {
    if (glyphs) {
      const GlMatrixScope scope(ObjectToViewMatrix(object));
      DrawLightGlyph(object);
    }
    DrawObjectPath(object);
  }
}

void OpenGLDevice::DrawObject(ObjectId object, const DeviceMesh& mesh) {
  const ObjectRecord& record = GetSceneObject(object);
  const MaterialSummary materials = SummariseMaterials(record, options_);
  const TextureUse use{materials.repeats, record.flags.Has(ObjectFlag::Unlit)};

  const GlMatrixScope scope(ObjectToViewMatrix(object));
  SetGlEnabled(GL_CULL_FACE, CullsBackFaces(record, options_.culling));
  meshLists_.Select(mesh);

  std::optional<SceneColour> currentColour;
  std::optional<ImageHandle> currentPicture;
  for (const MeshPart& batch : mesh.batches) {
    const SceneColour colour = batch.style.ColourOr(record.colour);
    const bool textured = materials.textured && colour.transparency <= kMostTransparentTexture;
    ImageHandle picture = textured ? materials.picture : ImageHandle();
    if (record.flags.Has(ObjectFlag::PolygonMaterials)) {
      picture = FindPartTexture(record, batch.style, options_);
    }

    // A batch affects the material through its colour alone, so equal colours can share one. Both
    // optionals start empty and differ from any value: the first batch sets material and texture,
    // even without a picture, and inherits neither from the object before.
    if (std::exchange(currentColour, colour) != colour) {
      MaterialFor(record, materials, colour, textured).Apply();
    }
    if (std::exchange(currentPicture, picture) != picture) SelectTexture(picture, use);
    glFrontFace(batch.style.clockwise ? GL_CW : GL_CCW);
    meshLists_.DrawBatch(batch);
  }
}

void OpenGLDevice::EndFrame() {
  // DeleteUndrawn drops the lists of meshes not selected since its last call. A mesh left out of a
  // partial paint may still be in the scene, so only a whole frame may decide.
  if (!CurrentArea().partial) meshLists_.DeleteUndrawn();
  glFlush();
}

void OpenGLDevice::Present() {
  context_->Present();

  // The next partial paint builds on this frame, which an exchange has taken from the back buffer.
  if (HasGuides() && HasFeature(DeviceFeature::PartialPaint) && context_->SwapsByExchange()) {
    // Copied pixels become fragments, which texturing, the depth test or the scissor could alter
    // or drop. The saved attributes bring back these switches and the read buffer.
    glPushAttrib(GL_ENABLE_BIT | GL_PIXEL_MODE_BIT);
    for (const GLenum test : {GL_TEXTURE_2D, GL_DEPTH_TEST, GL_SCISSOR_TEST}) glDisable(test);
    glReadBuffer(GL_FRONT);
    glCopyPixels(0, 0, CurrentArea().client.Width(), CurrentArea().client.Height(), GL_COLOR);
    glPopAttrib();
  }
  context_->ReleaseCurrent();
}

// Overlays

void OpenGLDevice::DrawPoints(std::span<const ScreenPoint> points, Pixel colour) {
  DrawOverlayOnTop(GL_POINTS, points, colour);
}

void OpenGLDevice::DrawPolyline2D(std::span<const ScreenPoint> points, Pixel colour, bool closed) {
  DrawOverlayOnTop(closed ? GL_LINE_LOOP : GL_LINE_STRIP, points, colour);
}

// The view matrix takes the points into view space. The depth test stays as it is, so nearer
// surfaces can hide this line, unlike that of DrawPolyline2D.
void OpenGLDevice::DrawPolyline3D(std::span<const Vec3> points, Pixel colour, bool closed) {
  const GlMatrixScope scope(GetViewMatrix());
  DrawOverlay(closed ? GL_LINE_LOOP : GL_LINE_STRIP, points, colour);
}

void OpenGLDevice::DrawPolygon(std::span<const Vec3> points, Pixel colour) {
  const GlMatrixScope scope(GetViewMatrix());
  DrawOverlay(GL_POLYGON, points, colour);
}

void OpenGLDevice::DrawRectangles(const PixelRect& rect, Pixel colour) {
  const int height = CurrentArea().client.Height();
  const int top = height - rect.top, bottom = height - rect.bottom;
  const Vec3 corners[] = {OnBackdrop(rect.left, top), OnBackdrop(rect.left, bottom),
                          OnBackdrop(rect.right, bottom), OnBackdrop(rect.right, top)};
  // All rectangles lie at one depth, where rounding would decide which of two shows.
  glDepthMask(GL_FALSE);
  DrawOverlay(GL_POLYGON, corners, colour);
  // With no depth written, the later of two overlapping rectangles shows. The mask must be on
  // again before the next glClear, which would otherwise leave the depth buffer as it was.
  glDepthMask(GL_TRUE);
}

}  // namespace loomcast
