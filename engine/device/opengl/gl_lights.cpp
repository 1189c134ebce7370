/*
 * Translates light records into OpenGL light parameters and draws the small solids that stand for
 * lights. OpenGL transforms a light's position and direction by the modelview matrix of the
 * moment, so the matrix of the light's object must be in place before `SetupLight`.
 */
#include "engine/device/opengl/gl_lights.h"

#include <memory>

#include "engine/core/numeric.h"
#include "engine/device/opengl/gl_state.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {
namespace {

// OpenGL takes 180 as no cone at all; any other cutoff must lie between 0 and 90.
constexpr GLfloat kNoCone = 180;
constexpr double kWidestCone = 90;
constexpr GLfloat kSpotExponent = 50;
/// With pi taken as 3.14159, as the scenes were lit with it.
constexpr double kConeDegreesPerRadian = 180 * 0.31831015504887655;

Vec3 AimOf(const LightRecord& light) { return Normalized(light.localTarget - light.localPosition); }

void SetVector(GLenum glLight, GLenum parameter, Vec3 v, GLfloat w) {
  const GLfloat values[] = {v.x, v.y, v.z, w};
  glLightfv(glLight, parameter, values);
}

/// Turns the negative z axis towards `direction`.
Matrix4 RotateToDirection(Vec3 direction) {
  // Pitch tilts the axis up or down first, and yaw then swings it round. The direction (1, 0, 0)
  // has a yaw of 90 degrees and a pitch of 0.
  const double yaw = std::atan2(direction.x, -direction.z);
  const double pitch = std::atan2(direction.y, Hypot(direction.x, direction.z));
  return Matrix4::RotationY(-ToDegrees(yaw)) * Matrix4::RotationX(ToDegrees(pitch));
}

/// A piece of a cone from `start` along the z axis.
void DrawCone(GLUquadric* quadric, float start, double length, double startRadius,
              double endRadius) {
  constexpr int kDivisions = 10;
  const GlMatrixScope scope(Matrix4::Translation({0, 0, start}));
  gluCylinder(quadric, startRadius, endRadius, length, kDivisions, kDivisions);
}

}  // namespace

void SetupLight(GLenum glLight, ObjectId object) {
  const ObjectRecord& record = GetSceneObject(object);
  const GlColour colour = ScaledColour(record.colour, 1 / 255.0);
  // A term that is off is set to black and not skipped, because `glLight` keeps what an earlier
  // object gave it.
  const auto shine = [&](GLenum term, bool on) {
    glLightfv(glLight, term, (on ? colour : kGlBlack).data());
  };

  const bool isAmbient = object == kAmbientObject;
  const LightRecord* light = isAmbient ? nullptr : LightRecordAt(record.Light());
  // The ambient object has no light record. `Bulb` only fills the gap, since the terms that use
  // `kind` also require `light`.
  const LightKindOptions kind =
      Options().render.ForLightKind(light ? light->kind : LightKind::Bulb);
  shine(GL_AMBIENT, isAmbient);
  shine(GL_DIFFUSE, light && kind.diffuse && !light->flags.Has(LightFlag::NoDiffuse));
  shine(GL_SPECULAR, light && kind.specular && !light->flags.Has(LightFlag::NoSpecular));
  // Clears the cone of an earlier spotlight, also for the ambient object, which returns next.
  glLightf(glLight, GL_SPOT_CUTOFF, kNoCone);
  if (!light) return;

  if (light->kind == LightKind::Distant) {
    // With w = 0 OpenGL reads a direction towards the light, hence from the target back to the
    // position.
    SetVector(glLight, GL_POSITION, light->localPosition - light->localTarget, 0);
  } else {
    SetVector(glLight, GL_POSITION, light->localPosition, 1);
  }
  if (light->kind == LightKind::Spot) {
    // 0.5 radians become 28.6 degrees; 2 radians would be 114.6 and are held at 90, because OpenGL
    // rejects such a value and would leave the light without a cone.
    const double cutoff = std::clamp(light->coneAngle * kConeDegreesPerRadian, 0.0, kWidestCone);
    SetVector(glLight, GL_SPOT_DIRECTION, AimOf(*light), 0);
    glLightf(glLight, GL_SPOT_EXPONENT, kSpotExponent);
    glLightf(glLight, GL_SPOT_CUTOFF, static_cast<GLfloat>(cutoff));
  }
}

void DrawLightGlyph(ObjectId object) {
  const ObjectRecord& record = GetSceneObject(object);
  const LightRecord* light = record.Light() ? LightRecordAt(record.Light()) : nullptr;
  // The quadric is deleted on every way out, the early returns included.
  const std::unique_ptr<GLUquadric, decltype(&gluDeleteQuadric)> owner(gluNewQuadric(),
                                                                       gluDeleteQuadric);
  GLUquadric* const quadric = owner.get();
  if (!light || !quadric) return;

  const GlMatrixScope atLight(Matrix4::Translation(light->localPosition));
  if (light->kind != LightKind::Spot && light->kind != LightKind::Distant) {
    GlMaterial{.emission = ScaledColour(record.colour, 1 / 255.0)}.Apply();
    gluSphere(quadric, 10, 20, 20);
    return;
  }

  // Half of the colour glows, and the other half shows the shape.
  const GlColour half = ScaledColour(record.colour, 1 / 511.0);
  // A full channel of 255 gives 0.499 to each term, so together they stay just below 1.
  GlMaterial{.diffuse = half, .emission = half}.Apply();
  const GlMatrixScope aimed(RotateToDirection(AimOf(*light)));
  if (light->kind == LightKind::Spot) {
    // The target lies towards negative z, so the shade's wide end at 0 faces it. A cone angle of
    // 0.6 makes that radius about 8.2, and a tube of radius 4 follows behind.
    DrawCone(quadric, 0, 10, 10 * std::tan(light->coneAngle * 2 / 3.0) + 4, 4);
    DrawCone(quadric, 10, 10, 4, 4);
  } else {
    // The shaft runs from -10 to 10, and the head narrows to its tip at -20, on the target's side.
    DrawCone(quadric, -10, 20, 4, 4);
    DrawCone(quadric, -20, 10, 0, 10);
  }
}

}  // namespace loomcast
