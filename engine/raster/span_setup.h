// What both span shaders work out once per span: where the span lies in quarter pixels, along
// which crossings its interpolants run, the clamp range of its depth codes, and where its screen
// plane puts the depth of each pixel.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "engine/core/four_words.h"
#include "engine/core/numeric.h"
#include "engine/raster/coverage.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

/// The four crossings rounded to whole quarter pixels.
struct SpanQuarters {
  int32_t topLeft = 0, bottomLeft = 0, topRight = 0, bottomRight = 0;
  int32_t left = 0;   ///< The left-most of the four.
  int32_t right = 0;  ///< The right-most.

  /// Inline, as the rest of a span's set-up: a span is a few pixels wide on a busy frame.
  static SpanQuarters Of(const SpanEdges& edges) {
    SpanQuarters q;
    q.topLeft = Rounded(edges.topLeft);
    q.bottomLeft = Rounded(edges.bottomLeft);
    q.topRight = Rounded(edges.topRight);
    q.bottomRight = Rounded(edges.bottomRight);
    q.left = std::min(std::min(q.topLeft, q.bottomLeft), std::min(q.topRight, q.bottomRight));
    q.right = std::max(std::max(q.topLeft, q.bottomLeft), std::max(q.topRight, q.bottomRight));
    return q;
  }

 private:
  static int32_t Rounded(const ActiveEdge& edge) {
    return static_cast<int32_t>((int64_t{edge.x.value} + kFixedHalf) >> 16);
  }
};

/// The crossings that a span's interpolants run between, and over how many quarter pixels.
struct SpanRun {
  const ActiveEdge* from = nullptr;
  const ActiveEdge* to = nullptr;
  int32_t width = 0;  ///< Quarter pixels.
  bool topPairWider = true;
  /// The wider pair is one quarter pixel wide: the run is the whole span instead.
  bool singleQuarter = false;
};

/// The 16.16 values of four edge steppers side by side, for the set-up of four channels at once.
inline FourWords StepperValues(const std::array<FixedStepper, 4>& steppers) {
  const FourWords first = LoadFourWords(&steppers[0]), second = LoadFourWords(&steppers[2]);
  return __builtin_shufflevector(first, second, 0, 2, 4, 6);
}

/// Lane by lane, `SetupEdgeStep(FixedFloor(from), FixedFloor(to), width).step`, to the bit: the
/// edge stepper's step of four channels over one run width. Dividing the whole parts'
/// difference by width / 65536, exact in double, is dividing 65536 times it by the width. Level
/// ends give 0 as the stepper's test of them does, and a run of no width divides by infinity to
/// step by 0 too.
inline FourWords RunSteps(FourWords from, FourWords to, int32_t width) {
  const double divisor = width == 0 ? std::numeric_limits<double>::infinity() : width / 65536.0;
  return std::bit_cast<FourWords>(DifferenceQuotients(std::bit_cast<FourInts>(from) >> 16,
                                                      std::bit_cast<FourInts>(to) >> 16, divisor));
}

/// Of the top and bottom pair the wider (the top on a tie).
inline SpanRun ChooseSpanRun(const SpanEdges& edges, const SpanQuarters& q) {
  const int32_t topWidth = q.topRight - q.topLeft;
  const int32_t bottomWidth = q.bottomRight - q.bottomLeft;
  SpanRun run;
  run.topPairWider = topWidth >= bottomWidth;
  const int32_t width = run.topPairWider ? topWidth : bottomWidth;
  if (width == 1) {
    run.singleQuarter = true;
    run.from = q.topLeft <= q.bottomLeft ? &edges.topLeft : &edges.bottomLeft;
    run.to = q.topRight >= q.bottomRight ? &edges.topRight : &edges.bottomRight;
    run.width = q.right - q.left;
  } else if (run.topPairWider) {
    run.from = &edges.topLeft;
    run.to = &edges.topRight;
    run.width = topWidth;
  } else {
    run.from = &edges.bottomLeft;
    run.to = &edges.bottomRight;
    run.width = bottomWidth;
  }
  return run;
}

/// The pixels a span shades: `first` to `last`, which its crossings reach, and when the frame
/// widens spans one more on each side (none left of pixel 0). A pixel added on either side takes
/// the values of its neighbour in the span: the steppers stand still after the added left pixel
/// and after the span's last one.
struct SpanPixels {
  int32_t first = 0;
  int32_t last = 0;
  int32_t from = 0;  ///< The first pixel shaded.
  int32_t to = 0;    ///< The last pixel shaded.

  static SpanPixels Of(const ScanlineFrame& frame, int32_t first, int32_t last) {
    const bool widen = frame.switches.widenSpans;
    return {.first = first,
            .last = last,
            .from = widen && first > 0 ? first - 1 : first,
            .to = widen ? last + 1 : last};
  }
  /// Whether the steppers move on after pixel `x`.
  bool StepsAfter(int32_t x) const { return x >= first && x < last; }
  /// The pixel of the span whose values pixel `x` takes.
  int32_t Source(int32_t x) const { return std::clamp(x, first, last); }
};

/// The depth codes of a span's pixels stay within those of its crossings, less `margin` at each
/// end: rounding at the span's ends cannot push a pixel past its own polygon.
struct DepthClamp {
  DepthCode low = 0;
  DepthCode high = 0;

  static DepthClamp Of(const SpanEdges& edges, int32_t margin) {
    const int32_t a = edges.topLeft.depth.Code(), b = edges.bottomLeft.depth.Code();
    const int32_t c = edges.topRight.depth.Code(), d = edges.bottomRight.depth.Code();
    int32_t low = std::min(std::min(a, b), std::min(c, d)) + margin;
    int32_t high = std::max(std::max(a, b), std::max(c, d)) - margin;
    if (low > high) low = high = (low + high) / 2;
    return {static_cast<DepthCode>(low), static_cast<DepthCode>(high)};
  }
  DepthCode Apply(int32_t code) const {
    return static_cast<DepthCode>(std::clamp<int32_t>(code, low, high));
  }
};

/// For each pattern of the eight samples of two rows (one byte of a coverage mask): how many are
/// covered, the sum of their rows (0 or 1 within the pair) and of their columns.
struct RowPairSampleSums {
  int8_t count = 0;
  int8_t rows = 0;
  int8_t columns = 0;
};
inline constexpr std::array<RowPairSampleSums, 256> kRowPairSampleSums = [] {
  std::array<RowPairSampleSums, 256> table{};
  for (int bits = 0; bits < 256; ++bits) {
    RowPairSampleSums& sums = table[static_cast<size_t>(bits)];
    for (int sample = 0; sample < 8; ++sample) {
      if ((bits >> sample & 1) == 0) continue;
      ++sums.count;
      sums.rows = static_cast<int8_t>(sums.rows + sample / 4);
      sums.columns = static_cast<int8_t>(sums.columns + sample % 4);
    }
  }
  return table;
}();

/// The sums of `kRowPairSampleSums` in one word per pattern, so that a mask's two bytes add up in
/// one add: the count in bits 0-7, the rows in bits 8-15, the columns from bit 16. The words of a
/// mask's high byte count its rows from 2. No field passes 24, so none carries into the next.
struct SampleSumWords {
  std::array<uint32_t, 256> lowByte{};
  std::array<uint32_t, 256> highByte{};

  static constexpr uint32_t Count(uint32_t sums) { return sums & 0xFF; }
  static constexpr uint32_t Rows(uint32_t sums) { return sums >> 8 & 0xFF; }
  static constexpr uint32_t Columns(uint32_t sums) { return sums >> 16; }
};
inline constexpr SampleSumWords kSampleSumWords = [] {
  SampleSumWords words;
  for (size_t bits = 0; bits < 256; ++bits) {
    const RowPairSampleSums& sums = kRowPairSampleSums[bits];
    const auto word = [&](int firstRow) {
      const auto rows = static_cast<uint32_t>(sums.rows + firstRow * sums.count);
      return static_cast<uint32_t>(sums.count) | rows << 8 |
             static_cast<uint32_t>(sums.columns) << 16;
    };
    words.lowByte[bits] = word(0);
    words.highByte[bits] = word(2);
  }
  return words;
}();

inline constexpr int kMaxSampleCount = 16;
/// For a count n of 1 to 16, 1 / n rounded up by one step of a double. For every `int32_t` the
/// product with it lies less than 2^-20 above the quotient and never below a whole one, while a
/// quotient that is not whole lies at least 1/16 below the next whole number: truncating the
/// product truncates the quotient.
inline constexpr std::array<double, kMaxSampleCount + 1> kSampleCountReciprocals = [] {
  std::array<double, kMaxSampleCount + 1> table{};
  for (int n = 1; n <= kMaxSampleCount; ++n) {
    table[static_cast<size_t>(n)] = std::bit_cast<double>(std::bit_cast<uint64_t>(1.0 / n) + 1);
  }
  return table;
}();

/// `value` / `count`, truncated towards 0 as the `/` of integers, for a count of 1 to 16 covered
/// samples, by a multiply in place of a divide. Both signs truncate alike, as the product's
/// magnitude does not depend on its sign.
inline int32_t DivideBySampleCount(int32_t value, int32_t count) {
  return static_cast<int32_t>(value * kSampleCountReciprocals[static_cast<size_t>(count)]);
}

/// The polygon's screen plane along the current line: depth codes of samples and pixels.
class SpanDepth {
 public:
  /// None when the plane is seen edge-on or from behind. `leftQuarter` is where the walk starts.
  /// Inline, as the rest of a span's set-up.
  static std::optional<SpanDepth> Start(const ScanlineFrame& frame, const ScanPolygon& polygon,
                                        int32_t leftQuarter) {
    // A plane whose depth grows slower than this per unit of view depth is seen edge-on.
    constexpr double kEdgeOnPlane = -0.0001;
    const Vec3 n = polygon.planeNormal;
    if (n.z > kEdgeOnPlane) return std::nullopt;
    SpanDepth depth;
    depth.across_ = polygon.depthStepX;
    depth.down_ = polygon.depthStepY;
    depth.perPixel_ = polygon.depthAt0;
    const double topSubLine = 4.0 * frame.currentLine;
    depth.depth_ = (polygon.planeDistance - n.y * topSubLine - n.x * leftQuarter) / n.z +
                   (depth.across_ + depth.down_) * 0.5;
    depth.fullCentre_ = Truncate<int32_t>((depth.across_ + depth.down_) * 1.5);
    return depth;
  }

  /// The depth code of the current pixel under `mask`: its centre when fully covered, else the
  /// mean of the covered samples' centres. `kInRange`: `StaysInRange` holds, and the conversions
  /// need not saturate.
  template <bool kInRange = false>
  int32_t CodeUnder(CoverageMask mask) const {
    if (mask == kFullCoverage) return fullCentre_ + ToCode<kInRange>(depth_);
    return PartialCodeUnder<kInRange>(depth_, across_, down_, mask);
  }
  /// On to the next pixel.
  void Advance() { depth_ += perPixel_; }

  /// True when the depth stays well inside the range of `int32_t` from this pixel over the next
  /// `pixels`, and so do the offsets of the samples from it.
  bool StaysInRange(int32_t pixels) const {
    constexpr double kLimit = 0x1p30;
    // The samples' offsets sum at most 24 rows and 24 columns. All tests fail for a NaN.
    constexpr double kStepLimit = 0x1p25;
    return std::abs(depth_) < kLimit && std::abs(perPixel_) * pixels < kLimit &&
           std::abs(across_) < kStepLimit && std::abs(down_) < kStepLimit;
  }

 private:
  template <bool kInRange>
  static int32_t ToCode(double x) {
    if constexpr (kInRange) return TruncateInRange<int32_t>(x);
    return Truncate<int32_t>(x);
  }

  /// Static, so that a walk's copy of the plane can stay in registers; inline, as most pixels of
  /// a busy frame are partly covered.
  template <bool kInRange>
  static int32_t PartialCodeUnder(double depth, double across, double down, CoverageMask mask) {
    const int32_t base = ToCode<kInRange>(depth);
    // Sample k of the mask lies in row k / 4 and column k % 4: sum the rows and the columns of the
    // covered samples two rows at a time.
    const uint32_t sums =
        kSampleSumWords.lowByte[mask & 0xFF] + kSampleSumWords.highByte[mask >> 8];
    const auto count = static_cast<int32_t>(SampleSumWords::Count(sums));
    const auto rows = static_cast<int32_t>(SampleSumWords::Rows(sums));
    const auto columns = static_cast<int32_t>(SampleSumWords::Columns(sums));
    return DivideBySampleCount(ToCode<kInRange>(rows * down + columns * across), count) + base;
  }

  double depth_ = 0;  ///< At the centre of the pixel's top-left sample.
  double across_ = 0;
  double down_ = 0;
  double perPixel_ = 0;
  /// Depth units from the top-left sample's centre to the pixel's centre, truncated.
  int32_t fullCentre_ = 0;
};

/// A corner of a span's outline on the line: its 16.16 position along the clip axis and a value
/// carried with it (a depth code).
struct RowVertex {
  Fixed16 coordinate = 0;
  int32_t value = 0;
};

/// Which side of the row `ClipPolygonToRow` keeps; a vertex on the row is inside either way.
enum class RowSide : uint8_t { AtOrAbove = 1, AtOrBelow = 2 };

/// Clips the closed outline `in` to the side of `row` (a whole number, compared as row << 16)
/// and writes it to `out`, values interpolated at the crossings. Returns the corners written:
/// at most twice as many as came in, and `out` must have room for them.
size_t ClipPolygonToRow(int32_t row, std::span<const RowVertex> in, std::span<RowVertex> out,
                        RowSide side);

/// With the frame's exact coverage, the depth code of a partly covered pixel is the mean over the
/// corners of the span's outline clipped to the pixel's column; none when nothing is left.
std::optional<int32_t> ExactCoverageDepth(const SpanEdges& edges, int32_t pixel);

}  // namespace loomcast
