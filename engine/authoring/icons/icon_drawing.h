// Drawing the light and camera icons into an authoring view.
//
// Icons are drawn only in wireframe views. Points that the projection marks off-screen end the
// lines that would lead to them.
#pragma once

#include <vector>

#include "engine/authoring/icons/icon_tables.h"
#include "engine/authoring/view_canvas.h"
#include "engine/core/flags.h"
#include "engine/core/matrix.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/ids.h"
#include "engine/scene/light/light.h"

namespace loomcast {

enum class LightIconOption : unsigned {
  WithoutCone = 1u << 1,  ///< A spot light is drawn without its cone.
};
using LightIconOptions = Flags<LightIconOption>;

/// Takes the icon's +y axis along the light's direction and its origin to the light's position,
/// in the light object's space. A light without direction points along +y.
Matrix4 LightIconPlacement(const LightRecord& light);

/// The icon of the light's kind, in icon units, with a spot light's cone stretched to reach its
/// target with its angle. The crown and the cone are left out as the light and `options` say.
struct PlacedIcon {
  std::vector<Vec3> vertices;
  std::vector<uint16_t> indices;
  std::vector<uint16_t> polylineLengths;
};
std::optional<PlacedIcon> ShapeLightIcon(const LightRecord& light, LightIconOptions options);

/// Draws each polyline closed. Vertices are screen pixels; invalid ones break their lines.
void DrawIconPolylines(ViewCanvas& canvas, const PlacedIcon& icon,
                       std::span<const ScreenPixel> screen);

/// `objectToView` takes the light object's space to the view's.
void DrawLightIcon(ViewCanvas& canvas, ObjectId light, const Matrix4& objectToView,
                   LightIconOptions options = {});

/// `drawing` becomes the drawing matrix, and stays so.
void DrawCameraIcon(ViewCanvas& canvas, ObjectId camera, const Matrix4& drawing);

}  // namespace loomcast
