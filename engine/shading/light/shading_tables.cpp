/*
 * Answers highlight lookups from two tables that are filled once, when a lookup first needs them,
 * and only read afterwards. SpecularLookup scales a highlight entry by the exponent and adds it to
 * the intensity, while AngleShadingTerm blends two neighbouring angle rows. Pow shapes both
 * tables, so its cut-offs to zero are built into their entries.
 */
#include "engine/shading/light/shading_tables.h"

#include <array>
#include <cmath>

#include "engine/core/host.h"
#include "engine/core/numeric.h"

namespace loomcast {

namespace {

constexpr int kRows = 128;
constexpr int kHighlightColumns = 64;
constexpr int kAngleColumns = 27;
constexpr int kHighlightEntries = kRows * kHighlightColumns;  // 8192
constexpr int kAngleEntries = kRows * kAngleColumns;          // 3456

/// Entry (angle row, intensity / 4): how much highlight a fully lit intensity takes.
int HighlightEntry(int row, int column) {
  // The step is 1/127, so v falls from 1 in row 0 to about 0 in row 127. Row 0, column 25 gives
  // (255 - 100) * 0.8205, truncated to 127.
  const double v = 1.0 - row * 0.007874015748031496;
  const double factor = Pow(v, 2.0) * 0.8205128205128205;
  return Truncate((255 - 4 * column) * factor);
}

/// The angle table's formula at `angle` radians for exponent index `column`.
double AngleFormula(int column, double angle) {
  const double s = std::sin(angle);
  const double k = std::max(std::cos(angle), 0.0);
  // Both formulas peak at 65528 for angle 0, which fits a 16-bit entry: 2 * 32764 here, (1 + g) /
  // (g + 1) * 65528 below.
  if (column == 0) return (k * k + 1 - s) * 32764;
  const int g = column / 2 + 1;
  return (Pow(k, (column + 1) * (column + 1)) + g * Pow(1 - s, g)) / (g + 1) * 65528;
}

struct Tables {
  std::array<uint8_t, kHighlightEntries> highlight{};
  std::array<uint16_t, kAngleEntries> angle{};

  Tables() {
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kHighlightColumns; ++c) {
        highlight[r * kHighlightColumns + c] = Saturate<uint8_t>(HighlightEntry(r, c));
      }
      const double a = r * (kPi * 0.003937007874015748);
      for (int c = 0; c < kAngleColumns; ++c) {
        angle[r * kAngleColumns + c] = Truncate<uint16_t>(AngleFormula(c, a));
      }
    }
  }
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

int AngleEntry(int index) {
  if (index > kAngleEntries - 1) {
    ReportEngineWarning(EngineWarning::AngleIndexClamped);
    index = kAngleEntries - 1;
  }
  return GetTables().angle[static_cast<size_t>(std::max(index, 0))];
}

}  // namespace

double Pow(double a, double b) {
  if (!(a > 0)) return 0;
  const double l = std::log(a);
  // This cut ignores b, so Pow(1e-5, 0) is 0 and not 1.
  if (l <= -10) return 0;
  const double p = b * l;
  if (p <= -10 || p != p) return 0;
  return std::exp(p);
}

int SpecularLookup(int intensity, int angleIndex, int exponent) {
  if (exponent < 5) return intensity;
  // Intensity must stay within 0..255, since 256 / 4 would already land in the next angle row.
  int index = angleIndex * kHighlightColumns + intensity / 4;
  if (index > kHighlightEntries - 1) {
    ReportEngineWarning(EngineWarning::HighlightIndexClamped);
    index = kHighlightEntries - 1;
  }
  index = std::max(index, 0);
  // Intensity 100 at angle index 0 with exponent 32 gives 100 + (127 * 32 >> 6) = 163.
  return intensity + ((GetTables().highlight[static_cast<size_t>(index)] * exponent) >> 6);
}

int AngleShadingTerm(int exponentIndex, double angle) {
  const int column = std::clamp(exponentIndex, 0, kAngleColumns - 1);
  const double d = angle / kPi * 254;
  const int row = Truncate(d);
  const int index = column + kAngleColumns * row;
  // The last row has no successor to blend with. An angle of pi / 4 gives d = 63.5, the mean of
  // rows 63 and 64.
  if (row >= kRows - 1) return AngleEntry(index);
  const double fraction = d - row;
  return Truncate((1 - fraction) * AngleEntry(index) +
                  fraction * AngleEntry(index + kAngleColumns));
}

}  // namespace loomcast
