/*
 * Builds, multiplies and inverts 4x4 matrices that act on column vectors, so the translation sits
 * in the fourth column and the right-hand factor of a product acts first. Both products share one
 * routine and both inversions another, differing only in a term filter or a pivot threshold. Sums
 * are carried in double and rounded to float when stored.
 */
#include "engine/core/matrix.h"

#include <limits>

#include "engine/core/host.h"
#include "engine/core/numeric.h"

namespace loomcast {
namespace {

/// The turn that takes the axis `from` towards the axis `to`.
Matrix4 PlaneRotation(int from, int to, double degrees) {
  const double radians = ToRadians(degrees);
  // In floating point the sine of pi is about 1e-16, not 0, so a half turn is set exactly.
  const float sine = std::abs(degrees) == 180 ? 0 : static_cast<float>(std::sin(radians));
  // Likewise for quarter turns. The test is on the rounded sine, so angles very near 90 degrees
  // snap too: at 89.99 the sine rounds to 1 and the cosine becomes 0.
  const float cosine = std::abs(sine) == 1 ? 0 : static_cast<float>(std::cos(radians));
  Matrix4 rotation;
  rotation(from, from) = rotation(to, to) = cosine;
  // Column `from` now holds the cosine in row `from` and the sine in row `to`, which is where that
  // axis lands. The other two axes keep their identity entries.
  rotation(from, to) = -sine;
  rotation(to, from) = sine;
  return rotation;
}

template <typename Filter>
Matrix4 Product(const Matrix4& second, const Matrix4& first, Filter filterTerm) {
  Matrix4 product;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      double sum = 0;
      // The filter sees each term before it is added, so it can drop a term but not a small sum.
      for (int k = 0; k < 4; ++k) sum += filterTerm(double{second(row, k)} * first(k, column));
      product(row, column) = static_cast<float>(sum);
    }
  }
  return product;
}

/// Gauss-Jordan elimination. Rows are swapped only for a pivot below `threshold`.
std::optional<Matrix4> Eliminate(const Matrix4& matrix, double threshold) {
  // The matrix beside the identity.
  std::array<std::array<double, 8>, 4> rows{};
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) rows[row][column] = matrix(row, column);
    rows[row][4 + row] = 1;
  }

  for (int j = 0; j < 4; ++j) {
    // The threshold is absolute, not relative to the matrix's scale: a uniform scaling by 5e-7 is
    // refused at 1e-6 and inverted at 1e-7. A quarter turn about z has a zero first pivot and
    // needs the swap.
    if (std::abs(rows[j][j]) < threshold) {
      const auto usable = std::find_if(rows.begin() + j + 1, rows.end(), [&](const auto& row) {
        return std::abs(row[j]) > threshold;
      });
      if (usable == rows.end()) {
        DebugMessage("Bad matrix");
        return std::nullopt;
      }
      std::swap(rows[j], *usable);
    }
    for (int i = 0; i < 4; ++i) {
      if (i == j) continue;
      const double factor = rows[i][j] / rows[j][j];
      // Column j is not cleared, since no later step reads it. Rows above the pivot are reduced as
      // well, so no back substitution is needed.
      for (int k = j + 1; k < 8; ++k) rows[i][k] -= factor * rows[j][k];
    }
  }

  Matrix4 inverse;
  for (int row = 0; row < 4; ++row) {
    // Pivot rows were left unscaled, so each is divided by its pivot here.
    const double scale = 1 / rows[row][row];
    for (int column = 0; column < 4; ++column) {
      inverse(row, column) = static_cast<float>(rows[row][4 + column] * scale);
    }
  }
  return inverse;
}

}  // namespace

Matrix4 Matrix4::Translation(Vec3 offset) {
  Matrix4 translation;
  translation.Translate(offset);
  return translation;
}

Matrix4 Matrix4::Scaling(Vec3 factors) {
  Matrix4 scaling;
  for (int axis = 0; axis < 3; ++axis) scaling(axis, axis) = factors[axis];
  return scaling;
}

Matrix4 Matrix4::RotationX(double degrees) { return PlaneRotation(1, 2, degrees); }
// The pair is z then x, keeping the cyclic order of the other two; swapping it would reverse the
// turn.
Matrix4 Matrix4::RotationY(double degrees) { return PlaneRotation(2, 0, degrees); }
Matrix4 Matrix4::RotationZ(double degrees) { return PlaneRotation(0, 1, degrees); }

Matrix4 Matrix4::RotationAboutLine(double degrees, Vec3 from, Vec3 to) {
  const Vec3d origin = from.As<double>();
  const Vec3d line = to.As<double>() - origin;
  // Points closer than 1e-5 give no usable direction, so the turn is then about the y direction
  // through `from`.
  const Vec3d axis = Length(line) < 1e-5 ? Vec3d{0, 1, 0} : Normalized(line);
  const double sine = std::sin(ToRadians(degrees));
  const double cosine = std::cos(ToRadians(degrees));
  // Rodrigues' formula: the part of v along the axis is kept and the rest is turned.
  const auto turn = [&](Vec3d v) {
    return v * cosine + Cross(axis, v) * sine + axis * (Dot(axis, v) * (1 - cosine));
  };

  // The images of the three axes, then the shift that keeps `from` in place. For a half turn about
  // the upright line through x = 1, that shift is 1 - (-1) = 2, so x = 3 goes to -3 + 2 = -1.
  const Vec3d columns[] = {turn({1, 0, 0}), turn({0, 1, 0}), turn({0, 0, 1}),
                           origin - turn(origin)};
  Matrix4 rotation;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      rotation(row, column) = static_cast<float>(columns[column][row]);
    }
  }
  return rotation;
}

Matrix4 Matrix4::operator*(const Matrix4& first) const {
  return Product(*this, first, [](double term) { return term; });
}

bool Matrix4::IsFinite() const {
  return std::ranges::all_of(m, [](float element) { return std::isfinite(element); });
}

Matrix4 Matrix4::Transposed() const {
  Matrix4 transposed;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) transposed(row, column) = (*this)(column, row);
  }
  return transposed;
}

void Matrix4::Translate(double dx, double dy, double dz) {
  // Adding to the fourth column moves points after the matrix's existing turn and scale, so the
  // offset is not itself turned or scaled.
  m[3] = static_cast<float>(m[3] + dx);
  m[7] = static_cast<float>(m[7] + dy);
  m[11] = static_cast<float>(m[11] + dz);
}

std::optional<Matrix4> Matrix4::Invert() const { return Eliminate(*this, 1e-6); }

std::optional<Matrix4> InvertOrResetToIdentity(Matrix4& matrix) {
  const std::optional<Matrix4> inverse = Eliminate(matrix, 1e-7);
  // On failure the caller's matrix is overwritten but the result is still empty, not an identity.
  // On success the matrix is untouched.
  if (!inverse) matrix = Matrix4();
  return inverse;
}

Matrix4 MultiplyFlushingTinyTerms(const Matrix4& a, const Matrix4& b) {
  return Product(a, b, [](double term) {
    // Terms no larger than the smallest normal float, about 1.2e-38, count as zero: 1e-20 * 1e-20
    // is dropped.
    return std::abs(term) <= std::numeric_limits<float>::min() ? 0 : term;
  });
}

Vec3 RotateVectorMirrorZ(const Matrix4& matrix, Vec3 direction) {
  const Vec3 turned = matrix.TransformDirection(direction);
  return {turned.x, turned.y, -turned.z};
}

std::array<int32_t, 3> TransformIntPoint(std::array<int32_t, 3> point, const Matrix4& matrix) {
  // Double holds every 32-bit integer exactly, where float would round beyond 2^24.
  const Vec3d moved = matrix.TransformPoint(Vec3d{1.0 * point[0], 1.0 * point[1], 1.0 * point[2]});
  // Fractions are cut towards zero, not rounded: 1.7 gives 1 and -1.7 gives -1.
  return {Truncate(moved.x), Truncate(moved.y), Truncate(moved.z)};
}

}  // namespace loomcast
