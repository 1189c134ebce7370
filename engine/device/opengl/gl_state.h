// Small steps over OpenGL's fixed-function state. A context must be current.
#pragma once

#include <array>

#include "engine/core/matrix.h"
#include "engine/scene/colour.h"
#include "platform/opengl.h"

namespace loomcast {

using GlColour = std::array<GLfloat, 4>;

inline constexpr GlColour kGlBlack{0, 0, 0, 1};

inline GlColour MakeGlColour(double red, double green, double blue, double alpha) {
  return {static_cast<GLfloat>(red), static_cast<GLfloat>(green), static_cast<GLfloat>(blue),
          static_cast<GLfloat>(alpha)};
}

inline GlColour ScaledColour(SceneColour colour, double scale, double alpha = 1) {
  return MakeGlColour(colour.red * scale, colour.green * scale, colour.blue * scale, alpha);
}

inline void SetGlEnabled(GLenum capability, bool on) {
  on ? glEnable(capability) : glDisable(capability);
}

/// For both sides of a face. The default is black in every respect.
struct GlMaterial {
  GlColour ambient = kGlBlack;
  GlColour diffuse = kGlBlack;
  GlColour specular = kGlBlack;
  GlColour emission = kGlBlack;
  GLfloat shininess = 0;

  void Apply() const {
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission.data());
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
  }
};

/// Draws in the space of `matrix` until the end of the scope.
class GlMatrixScope {
 public:
  explicit GlMatrixScope(const Matrix4& matrix) {
    glPushMatrix();
    glMultMatrixf(matrix.Transposed().m.data());
  }
  GlMatrixScope(const GlMatrixScope&) = delete;
  GlMatrixScope& operator=(const GlMatrixScope&) = delete;
  ~GlMatrixScope() { glPopMatrix(); }
};

}  // namespace loomcast
