// A chequerboard picture whose squares say where in the picture a pixel landed, and the plane map
// that takes a picture's four corners on screen to its texels.
#pragma once

#include <array>

#include "engine/core/vector.h"
#include "engine/image/image_handle.h"
#include "engine/image/surface.h"

namespace loomcast {

inline constexpr int kChequerCell = 8;  ///< Texels a side of one square of the board.
inline constexpr Pixel kChequerLight = Pixel::FromRgb(230, 200, 40);
inline constexpr Pixel kChequerDark = Pixel::FromRgb(20, 40, 160);

/// Light and dark squares from a light one at the top left; one light column in the first square
/// row makes the board's turn and mirror show.
ImageHandle AddChequerboard(PixelSize size);
/// Whether texel position (column, row), from the top left, is light.
bool ChequerLightAt(double column, double row);

/// The plane map that takes four points to four others, solved as eight linear equations:
/// (x, y) -> ((a x + b y + c) / (g x + h y + 1), (d x + e y + f) / (g x + h y + 1)).
class Homography {
 public:
  Homography(const std::array<Vec2d, 4>& from, const std::array<Vec2d, 4>& to);
  Vec2d operator()(Vec2d p) const;

 private:
  std::array<double, 8> h_{};
};

}  // namespace loomcast
