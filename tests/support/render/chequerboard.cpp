/*
 * Paints a two-colour board into a registered image, and fits the projective map between two sets
 * of four points. AddChequerboard asks ChequerLightAt for each texel, so a caller can check a
 * mapped position by the same rule that painted it. The Homography constructor solves for the
 * coefficients once, and the call operator applies them.
 */
#include "tests/support/render/chequerboard.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "engine/image/bitmap.h"
#include "engine/image/image_registry.h"

namespace loomcast {

bool ChequerLightAt(double column, double row) {
  // Floor comes first, so that a fractional position counts for its texel: (8.5, 3) gives 8 / 8 +
  // 3 / 8 = 1, which is odd and so dark.
  const int x = static_cast<int>(std::floor(column)), y = static_cast<int>(std::floor(row));
  return ((x / kChequerCell + y / kChequerCell) % 2 == 0) || (y < kChequerCell && x < 2);
}

ImageHandle AddChequerboard(PixelSize size) {
  auto board = std::make_unique<Bitmap>(size, PixelCode::Argb32);
  std::vector<Pixel> row(static_cast<size_t>(size.width));
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      row[static_cast<size_t>(x)] = ChequerLightAt(x, y) ? kChequerLight : kChequerDark;
    }
    board->WriteRow(y, AsRowView(row), PixelCode::Argb32);
  }
  return GetImageRegistry().RegisterImage(std::move(board));
}

// Multiplying out the denominator makes each equation linear in the eight unknowns, so a point
// pair fills two rows, one for u and one for v; column 8 holds the right-hand sides. No three
// `from` points may lie on one line.
Homography::Homography(const std::array<Vec2d, 4>& from, const std::array<Vec2d, 4>& to) {
  std::array<std::array<double, 9>, 8> m{};
  for (size_t i = 0; i < 4; ++i) {
    const double x = from[i].x, y = from[i].y, u = to[i].x, v = to[i].y;
    m[2 * i] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
    m[2 * i + 1] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
  }
  for (size_t c = 0; c < 8; ++c) {
    size_t pivot = c;
    for (size_t r = c + 1; r < 8; ++r) {
      // The diagonal entry may be zero, as it is at once when the first `from` point has x = 0, so
      // the largest entry left in the column becomes the pivot.
      if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
    }
    std::swap(m[c], m[pivot]);
    for (size_t r = 0; r < 8; ++r) {
      if (r == c) continue;
      const double f = m[r][c] / m[c][c];
      for (size_t k = c; k < 9; ++k) m[r][k] -= f * m[c][k];
    }
  }
  for (size_t i = 0; i < 8; ++i) h_[i] = m[i][8] / m[i][i];
}

Vec2d Homography::operator()(Vec2d p) const {
  const double w = h_[6] * p.x + h_[7] * p.y + 1;
  return {(h_[0] * p.x + h_[1] * p.y + h_[2]) / w, (h_[3] * p.x + h_[4] * p.y + h_[5]) / w};
}

}  // namespace loomcast
