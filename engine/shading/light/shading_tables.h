// The lookup tables of highlight falloff shared by the vertex and the pixel lighting: the highlight
// table of `SpecularLookup` and the angle table of `AngleShadingTerm`. Both are built once, the
// first time they are needed, and without them each lookup computes its value directly.
#pragma once

#include <cstdint>

namespace loomcast {

/// a^b, but 0 for a <= 0 and wherever ln a or b ln a is -10 or less.
double Pow(double a, double b);

/// Adds a highlight to `intensity` (0..255) at `angleIndex` (0 facing the light's reflection,
/// 127 at right angles) for a surface of highlight exponent `exponent`. Exponents below 5 add
/// nothing.
int SpecularLookup(int intensity, int angleIndex, int exponent);

/// The 16-bit shading term of exponent index `exponentIndex` (0..26) at `angle` radians.
int AngleShadingTerm(int exponentIndex, double angle);

}  // namespace loomcast
