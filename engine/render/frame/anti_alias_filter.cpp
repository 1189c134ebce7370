/*
 * Blurs a frame's finished lines with a small weighted window while they stream through. The
 * caller picks a kernel, begins the filter, then after each push pops until nothing comes back;
 * after the last line it finishes the filter and pops the rest. Pushed lines are copied into a
 * ring with as many rows as the kernel, so popping late would read rows already overwritten.
 */
#include "engine/render/frame/anti_alias_filter.h"

#include <algorithm>
#include <numeric>

namespace loomcast {
namespace {

using Weights3 = std::array<uint8_t, 9>;
using Weights5 = std::array<uint8_t, 25>;

// Indexed by kind - 2.
constexpr std::array<Weights3, 4> kWeights3 = {{
    {1, 2, 1, 2, 3, 2, 1, 2, 1},
    {1, 3, 1, 3, 10, 3, 1, 3, 1},
    {1, 2, 1, 2, 10, 2, 1, 2, 1},
    {2, 4, 2, 4, 10, 4, 2, 4, 2},
}};
constexpr std::array<Weights5, 4> kWeights5 = {{
    {1, 2, 3, 2, 1, 2, 3, 4, 3, 2, 3, 4, 5, 4, 3, 2, 3, 4, 3, 2, 1, 2, 3, 2, 1},
    {0, 1, 1, 1, 0, 1, 2, 4, 2, 1, 1, 4, 10, 4, 1, 1, 2, 4, 2, 1, 0, 1, 1, 1, 0},
    {1, 1, 2, 1, 1, 1, 2, 3, 2, 1, 2, 3, 10, 3, 2, 1, 2, 3, 2, 1, 1, 1, 2, 1, 1},
    {1, 1, 1, 1, 1, 1, 3, 5, 3, 1, 1, 5, 10, 5, 1, 1, 3, 5, 3, 1, 1, 1, 1, 1, 1},
}};

/// One output line from `Size` window rows, each padded by `Size / 2` repeated pixels.
template <int Size>
void FilterLine(const FilterKernel& kernel, const std::array<const uint32_t*, Size>& window,
                std::span<uint32_t> out) {
  const auto divisor = static_cast<uint32_t>(kernel.divisor);
  for (size_t x = 0; x < out.size(); ++x) {
    std::array<uint32_t, 4> sums{};
    for (int ky = 0; ky < Size; ++ky) {
      // The padding shifts the row by half a window, so starting at x puts output pixel x under
      // the centre weight: for size 5 that is row[2].
      const uint32_t* row = window[static_cast<size_t>(ky)] + x;
      for (int kx = 0; kx < Size; ++kx) {
        const uint32_t weight = kernel.weights[static_cast<size_t>(ky * Size + kx)];
        const uint32_t pixel = row[kx];
        for (int c = 0; c < 4; ++c)
          sums[static_cast<size_t>(c)] += weight * ((pixel >> 8 * c) & 0xFF);
      }
    }
    uint32_t result = 0;
    // No clamp is needed, as a sum is at most 255 times the divisor. With LightBlur at 3 x 3 the
    // divisor is 26, and a lone value of 200 leaves 76 in its own pixel, 23 beside it and 7 at the
    // corners.
    for (int c = 0; c < 4; ++c) result |= (sums[static_cast<size_t>(c)] / divisor) << 8 * c;
    out[x] = result;
  }
}

}  // namespace

std::optional<FilterKernel> AntiAliasKernel(const AntiAliasSettings& settings) {
  const auto kind = static_cast<KernelKind>(settings.kernelKind);
  if (settings.kernelSize == 0 || kind == KernelKind::None || kind > KernelKind::MediumBlur) {
    return std::nullopt;
  }
  FilterKernel kernel;
  // The window holds as many rows as the kernel has: a file's other sizes take the larger one.
  kernel.size = settings.kernelSize == 3 ? 3 : 5;
  const auto count = static_cast<size_t>(kernel.size * kernel.size);
  // For Average this wraps round to a huge index, which is why that kind is handled first and
  // never reaches the tables.
  const size_t table = static_cast<size_t>(kind) - static_cast<size_t>(KernelKind::StrongBlur);
  if (kind == KernelKind::Average) {
    std::fill_n(kernel.weights.begin(), count, uint8_t{1});
  } else if (kernel.size == 3) {
    std::ranges::copy(kWeights3[table], kernel.weights.begin());
  } else {
    std::ranges::copy(kWeights5[table], kernel.weights.begin());
  }
  // Each kernel divides by its own sum, so that a uniform frame stays as it is.
  kernel.divisor = std::accumulate(kernel.weights.begin(), kernel.weights.begin() + count, 0);
  return kernel;
}

bool AntiAliasFilter::Begin(FrameArena& arena, const FilterKernel& kernel, int32_t width) {
  *this = {};
  // An empty line is no failure: the filter stays inactive, and Push and Pop then do nothing.
  if (width <= 0) return true;
  kernel_ = kernel;
  half_ = kernel.size / 2;
  width_ = width;
  stride_ = static_cast<size_t>(width + 2 * half_);
  rows_ = arena.TakeArray<uint32_t>(stride_ * static_cast<size_t>(kernel.size));
  return IsActive();
}

void AntiAliasFilter::Push(int32_t line, std::span<const uint32_t> pixels) {
  if (!IsActive() || finished_ || pixels.size() < static_cast<size_t>(width_)) return;
  if (pushed_ == 0) firstLine_ = line;
  // With a 5 x 5 kernel, row 5 takes the place of row 0, which output row 2 was the last to need.
  const std::span<uint32_t> row = Row(pushed_);
  const auto half = static_cast<size_t>(half_);
  std::copy_n(pixels.begin(), width_, row.begin() + static_cast<std::ptrdiff_t>(half));
  std::fill_n(row.begin(), half, pixels.front());
  std::fill_n(row.end() - static_cast<std::ptrdiff_t>(half), half,
              pixels[static_cast<size_t>(width_ - 1)]);
  ++pushed_;
}

std::optional<int32_t> AntiAliasFilter::Pop(std::span<uint32_t> out) {
  if (!IsActive() || popped_ >= pushed_ || out.size() < static_cast<size_t>(width_)) {
    return std::nullopt;
  }
  // A line needs the `half` lines after it, unless the frame ended before them.
  if (!finished_ && popped_ + half_ >= pushed_) return std::nullopt;
  // Rows beyond the frame repeat its edge: the last line of a three-line frame at size 5 is made
  // from rows 0, 1, 2, 2 and 2.
  const auto source = [&](int32_t r) { return Row(std::clamp(r, 0, pushed_ - 1)).data(); };
  // Push copied its pixels, so `out` may be the buffer they came from.
  const std::span<uint32_t> line = out.first(static_cast<size_t>(width_));
  if (kernel_.size == 3) {
    FilterLine<3>(kernel_, {source(popped_ - 1), source(popped_), source(popped_ + 1)}, line);
  } else {
    FilterLine<5>(kernel_,
                  {source(popped_ - 2), source(popped_ - 1), source(popped_), source(popped_ + 1),
                   source(popped_ + 2)},
                  line);
  }
  return firstLine_ + popped_++;
}

}  // namespace loomcast
