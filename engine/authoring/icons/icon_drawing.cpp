/*
 * Turns the shared icon tables into lines on a canvas. For a light or a camera, the drawing
 * function checks whether the icon is to be shown, copies its table, reshapes the copy to the
 * object, projects each vertex to a screen pixel and passes the pixels to `DrawIconPolylines`. The
 * pixel list runs parallel to the vertex list, so the table's indices serve for both. Lights are
 * projected from view space, cameras from world space.
 */
#include "engine/authoring/icons/icon_drawing.h"

#include <algorithm>
#include <cmath>

#include "engine/core/numeric.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"

namespace loomcast {
namespace {

/// A spot light's half angle, in radians: from half a degree to 87.5 degrees.
constexpr double kMinConeAngle = 0.00872664626;
// Kept below 90 degrees, where the tangent in `StretchCone` grows without bound; at 87.5 degrees
// the radius is about 23 times the length.
constexpr double kMaxConeAngle = 1.5271630955;
/// The shortest cone, in the light's units.
constexpr double kMinConeLength = 0.01;

Colour16 WideColour(SceneColour colour) {
  return Colour16::Widened(colour.red, colour.green, colour.blue, colour.transparency);
}

Colour16 BackgroundPen() {
  const BackgroundColour& colour = RenderSettings().background.colour;
  return {colour.red, colour.green, colour.blue, colour.transparency};
}

// The tables are shared by all icons of a kind, so reshaping needs a copy of its own.
PlacedIcon Copy(const IconShape& shape) {
  return {{shape.vertices.begin(), shape.vertices.end()},
          {shape.indices.begin(), shape.indices.end()},
          {shape.polylineLengths.begin(), shape.polylineLengths.end()}};
}

/// Drops the last `count` polylines and their indices.
void DropPolylines(PlacedIcon& icon, int count) {
  // Polylines can only come off the end, because the indices carry no marks between them. For a
  // spot light's cone the lengths 3, 3 and 20 go, and with them the last 26 indices. The vertices
  // stay.
  for (int i = 0; i < count && !icon.polylineLengths.empty(); ++i) {
    icon.indices.resize(icon.indices.size() - icon.polylineLengths.back());
    icon.polylineLengths.pop_back();
  }
}

// The table's cone has radius 1 at y = 1, so x and z are multiplied by the wanted radius and y is
// replaced by the length. With a half angle of 45 degrees and the target 10 units away, the rim
// point (1, 1, 0) becomes (10, 10, 0).
void StretchCone(PlacedIcon& icon, const LightRecord& light) {
  const Vec3d direction = (light.localTarget - light.localPosition).As<double>();
  // A target that coincides with the light still gives a cone of some size.
  const double length = std::max(Length(direction), kMinConeLength);
  const double angle = std::clamp<double>(light.coneAngle, kMinConeAngle, kMaxConeAngle);
  const double radius = std::tan(angle) * length;
  const auto stretch = [&](int first, int count) {
    for (Vec3& vertex : std::span(icon.vertices).subspan(first, count)) {
      vertex = MakeVec3(vertex.x * radius, length, vertex.z * radius);
    }
  };
  // The apex, vertex 60, lies between the two ranges and stays at the origin.
  stretch(kSpotConeRingFirst, kSpotConeRingCount);
  stretch(kSpotConeSectionFirst, kSpotConeSectionCount);
}

}  // namespace

Matrix4 LightIconPlacement(const LightRecord& light) {
  const Vec3d d = (light.localTarget - light.localPosition).As<double>();
  // The icon points along +y: it is tipped up by the elevation above the x-y plane, then turned
  // about z to the azimuth, measured from +y towards +x.
  const double elevation = ToDegrees(std::atan2(d.z, Hypot(d.x, d.y)));
  // A light that points straight up or down has no azimuth, so the turn is left out. For the
  // direction (1, 0, 0) the elevation is 0 and the azimuth 90, and the turn by -90 takes +y to +x.
  const double azimuth = d.x == 0 && d.y == 0 ? 0 : ToDegrees(std::atan2(d.x, d.y));
  Matrix4 placement;
  placement.RotateX(elevation);
  placement.RotateZ(-azimuth);
  // The move comes last, so that both rotations are about the icon's own origin.
  placement.Translate(light.localPosition);
  return placement;
}

std::optional<PlacedIcon> ShapeLightIcon(const LightRecord& light, LightIconOptions options) {
  // The light's kind doubles as the icon number; a kind without a table gives no icon.
  const std::optional<IconShape> shape = GetIconTable(static_cast<uint8_t>(light.kind));
  if (!shape) return std::nullopt;
  PlacedIcon icon = Copy(*shape);
  if (light.kind == LightKind::Distant && !light.flags.Has(LightFlag::ShowCrown)) {
    DropPolylines(icon, 1);
    // The crown's own vertices, 29 to 36, are the last in the table, and the polylines that remain
    // use none above 28.
    icon.vertices.resize(icon.vertices.size() - kDistantCrownVertices);
  } else if (light.kind == LightKind::Spot) {
    if (options.Has(LightIconOption::WithoutCone)) {
      // The cone's vertices remain in the list, but no index leads to them any more.
      DropPolylines(icon, kSpotConePolylines);
    } else {
      StretchCone(icon, light);
    }
  }
  return icon;
}

void DrawIconPolylines(ViewCanvas& canvas, const PlacedIcon& icon,
                       std::span<const ScreenPixel> screen) {
  std::span<const uint16_t> indices = icon.indices;
  for (uint16_t length : icon.polylineLengths) {
    const std::span<const uint16_t> line = indices.first(length);
    indices = indices.subspan(length);
    // One step more than there are points: step 0 only places the pen, and the last step draws
    // back to the first point. With three points the steps are: move to 0, line to 1, line to 2,
    // line to 0. A polyline needs at least one point, as its size is the divisor.
    for (size_t i = 0; i <= line.size(); ++i) {
      const ScreenPixel from = screen[line[(i + line.size() - 1) % line.size()]];
      const ScreenPixel to = screen[line[i % line.size()]];
      // After an invalid point the pen is still at an earlier one, so the next valid point is
      // moved to instead of drawn to.
      if (i == 0 || !from.IsValid()) {
        if (to.IsValid()) canvas.MoveTo(to.x, to.y);
      } else if (to.IsValid()) {
        canvas.LineTo(to.x, to.y);
      }
    }
  }
}

void DrawLightIcon(ViewCanvas& canvas, ObjectId light, const Matrix4& objectToView,
                   LightIconOptions options) {
  const ViewState& view = GetViewState();
  const ViewSettings& settings = GetViewSettings();
  const ObjectRecord& object = GetSceneObject(light);
  // The light that the view looks through does not get an icon in that view.
  if (light == view.viewedLight && view.lookThrough == LookThroughMode::SpotLight) return;
  if (object.type != ObjectType::Light || !object.IsVisible()) return;
  if (!settings.authoringView || settings.renderType != RenderType::Wireframe) return;

  const CanvasUpdateScope update(canvas);
  canvas.SetColour(settings.eraseDrawing ? Colour16{0, 0, 0, 0xFFFF} : WideColour(object.colour));
  const std::optional<LightRecord> record = ReadLight(object.Light());
  if (!record) return;
  const std::optional<PlacedIcon> icon = ShapeLightIcon(*record, options);
  if (!icon) return;

  // The placement applies first, from icon units to the light object's space, and `objectToView`
  // after it.
  const Matrix4 iconToView = objectToView * LightIconPlacement(*record);
  std::vector<ScreenPixel> screen;
  for (Vec3 vertex : icon->vertices) {
    // Invalid pixels are kept too, or the later indices would point at the wrong vertices.
    screen.push_back(ProjectViewPointToScreen(iconToView.TransformPoint(vertex)));
  }
  DrawIconPolylines(canvas, *icon, screen);
}

void DrawCameraIcon(ViewCanvas& canvas, ObjectId camera, const Matrix4& drawing) {
  const ViewState& view = GetViewState();
  const ViewSettings& settings = GetViewSettings();
  const ObjectRecord& object = GetSceneObject(camera);
  if (object.type != ObjectType::Camera || !object.IsVisible()) return;
  if (settings.renderType != RenderType::Wireframe) return;
  if (view.lookThrough == LookThroughMode::MainCamera) return;

  const CanvasUpdateScope update(canvas);
  // Erasing draws the same lines again in the background colour.
  canvas.SetColour(settings.eraseDrawing ? BackgroundPen() : WideColour(object.colour));
  const std::optional<IconShape> shape = GetIconTable(IconType::Camera);
  if (!shape) return;
  PlacedIcon icon = Copy(*shape);

  // The hood can show the pyramid that the camera sees, out to the projection distance.
  const bool pyramid = settings.cameraIcons.Has(CameraIconFlag::ShowPyramid);
  if (pyramid) {
    // `GetCameraLens` takes no camera, so this one is made current just while its lens is read.
    const ObjectId previous = CurrentCameraObject();
    MakeCameraCurrent(camera);
    const double lens = GetCameraLens();
    MakeCameraCurrent(previous);
    // At distance d the pyramid reaches d * k to each side, and q times that up and down. With a
    // lens of 1 and a distance of 60, k is 1/6 and the half width 10; a 640 by 480 viewport with
    // pixel aspect 1 gives a half height of 7.5.
    const double k = 0.5 / (lens * 3);
    const double d = view.targetDistance;
    const double q = double(view.viewport.Height()) / view.viewport.Width() / view.pixelAspect;
    const auto hood = std::span(icon.vertices).subspan(kCameraHoodFirst, kCameraHoodCount);
    // The hood's first four vertices fall together as the apex and the other four become the far
    // corners, in the table's corner order, so the hood's polylines draw the pyramid unchanged.
    std::fill_n(hood.begin(), 4, Vec3());
    hood[4] = MakeVec3(d * k, d * k * q, d);
    hood[5] = MakeVec3(-d * k, d * k * q, d);
    hood[6] = MakeVec3(-d * k, -d * k * q, d);
    hood[7] = MakeVec3(d * k, -d * k * q, d);
  }

  const std::optional<CameraRecord> record = ReadCamera(object.Camera());
  if (!record) return;
  const Matrix4 scale =
      Matrix4::Scaling(Vec3{record->iconScale, record->iconScale, record->iconScale});
  // The inverse of the camera's world-to-view matrix takes icon points from the camera's space to
  // the world.
  const Matrix4 placement = BuildWorldToViewMatrix(*record).GetInverse();
  SetDrawingMatrix(drawing);

  std::vector<ScreenPixel> screen;
  for (size_t i = 0; i < icon.vertices.size(); ++i) {
    // The pyramid's size is already a distance in the scene, so the icon scale must not touch it.
    // With a scale of 2 the body corner (10, 10, 0) goes to (20, 20, 0), while the pyramid still
    // ends at the target distance.
    const bool isHood = i >= kCameraHoodFirst && i < kCameraHoodFirst + kCameraHoodCount;
    const Vec3 scaled =
        pyramid && isHood ? icon.vertices[i] : scale.TransformPoint(icon.vertices[i]);
    screen.push_back(ProjectWorldPointToScreen(placement.TransformPoint(scaled)));
  }
  DrawIconPolylines(canvas, icon, screen);
}

}  // namespace loomcast
