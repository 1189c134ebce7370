// The scene's lights in OpenGL's terms. Both work in the space of the light's object.
#pragma once

#include "engine/scene/ids.h"
#include "platform/opengl.h"

namespace loomcast {

/// Gives `glLight` everything that a light object, or the ambient object, asks for.
void SetupLight(GLenum glLight, ObjectId object);

/// A small solid that shows a light in the authoring view: a ball, a lamp shade or an arrow.
void DrawLightGlyph(ObjectId object);

}  // namespace loomcast
