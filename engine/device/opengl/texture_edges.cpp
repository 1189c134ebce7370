/*
 * Decides from a context's strings whether it can clamp to edge texels, and builds the texture
 * matrix for one that cannot. The extension list is searched only if the version falls short.
 */
#include "engine/device/opengl/texture_edges.h"

#include <algorithm>
#include <ranges>

namespace loomcast {
namespace {

/// Leading digits, or nothing.
std::optional<int> ReadNumber(std::string_view& text) {
  const auto end = std::ranges::find_if_not(text, [](char c) { return c >= '0' && c <= '9'; });
  if (end == text.begin()) return std::nullopt;
  int number = 0;
  for (auto digit = text.begin(); digit != end; ++digit) number = 10 * number + (*digit - '0');
  text.remove_prefix(end - text.begin());
  return number;
}

/// The version string opens with "major.minor", whatever follows.
bool IsAtLeastVersion12(std::string_view version) {
  const std::optional<int> major = ReadNumber(version);
  if (!major || !version.starts_with('.')) return false;
  version.remove_prefix(1);
  const std::optional<int> minor = ReadNumber(version);
  // Numbers are compared, not text: "1.10" has the minor number 10 and passes, while "1.1.0" has 1
  // and fails.
  return minor && (*major > 1 || *minor >= 2);
}

// Compares whole names, since a plain search would also accept a longer name that contains the
// wanted one.
bool HasExtension(std::string_view extensions, std::string_view wanted) {
  for (const auto name : std::views::split(extensions, ' ')) {
    if (std::string_view(name.begin(), name.end()) == wanted) return true;
  }
  return false;
}

}  // namespace

TextureEdges ChooseTextureEdges(std::string_view version, std::string_view extensions) {
  const bool offered = IsAtLeastVersion12(version) ||
                       HasExtension(extensions, "GL_EXT_texture_edge_clamp") ||
                       HasExtension(extensions, "GL_SGIS_texture_edge_clamp");
  return offered ? TextureEdges::ClampToEdge : TextureEdges::HalfTexelInside;
}

Matrix4 HalfTexelInsideMatrix(PixelSize texture) {
  // In texture coordinates, where the whole texture spans 0 to 1.
  const double halfS = 0.5 / std::max(texture.width, 1), halfT = 0.5 / std::max(texture.height, 1);
  // For 4 texels halfS is 0.125, so 0 goes to 0.125 and 1 to 0.875. A single texel sends every
  // coordinate to 0.5.
  return Matrix4::Translation(MakeVec3(halfS, halfT, 0)) *
         Matrix4::Scaling(MakeVec3(1 - 2 * halfS, 1 - 2 * halfT, 1));
}

}  // namespace loomcast
