// Target morphs, which move the control points of a spline shape towards those in an object file.
#pragma once

#include <optional>

#include "engine/core/file_path.h"
#include "engine/scene/ids.h"

namespace loomcast {

/// Moves the object's control points the fraction `t` of the way from where they are; its mesh
/// follows when the shape is next tessellated. Only the end caps that both shapes have remain.
/// False, with nothing changed, when the file has no shape that matches or the builder is busy.
bool MorphShapeToObjectFile(ObjectId object, double t, const FilePath& target);

enum class ShapeParameter { Tension = 1, Bias = 2 };

/// Goes from one value to the other along a scale of 32 steps that look equally large, starting and
/// ending on the steps that enclose both. Nothing when either value is off the scale.
[[nodiscard]] std::optional<float> InterpolateShapeParameter(float from, float to, double t,
                                                             ShapeParameter parameter);

}  // namespace loomcast
