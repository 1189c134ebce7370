// How a picture that does not repeat keeps the border out of its outermost texels.
//
// OpenGL 1.1's only clamp blends the border colour into the edge texels under a linear filter, so
// tiles and slide edges would show dark seams. Later contexts can clamp to the edge texels instead.
#pragma once

#include <string_view>

#include "engine/core/matrix.h"
#include "engine/image/surface.h"

namespace loomcast {

enum class TextureEdges {
  ClampToEdge,      ///< The context clamps to the edge texels itself.
  HalfTexelInside,  ///< The texture matrix keeps 0 and 1 on the centres of the edge texels.
};

/// From the context's version and extension strings: OpenGL 1.2 or either edge-clamp extension.
TextureEdges ChooseTextureEdges(std::string_view version, std::string_view extensions);

/// The texture matrix that maps 0 and 1 to the centres of the edge texels of a texture that size.
Matrix4 HalfTexelInsideMatrix(PixelSize texture);

}  // namespace loomcast
