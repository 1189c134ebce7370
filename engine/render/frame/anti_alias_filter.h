// The anti-alias filter of a frame: on their way out, the finished lines pass through a small
// convolution kernel, 3 x 3 or 5 x 5. The filter keeps the last `size` lines that came in, so a
// filtered line leaves `size / 2` lines after its own came in, and the frame's last line lets out
// the rest. Columns beyond the line's ends and lines beyond the frame's first and last repeat the
// edge ones, so a bright border is blurred only inward.
//
// Lines are 32-bit B, G, R, A pixels, and all four channels are filtered alike: the weighted sum
// of the window, divided (truncating) by the sum of the weights. The window's rows live in the
// frame's arena, so they go with the frame on every exit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/scene/settings/render_settings.h"
#include "engine/shading/frame_arena.h"

namespace loomcast {

/// The kernels of the scene's settings, named by how much of a pixel they spread to its
/// neighbours. Every kernel is symmetric.
enum class KernelKind : uint16_t {
  None = 0,
  Average = 1,  ///< All weights 1.
  StrongBlur = 2,
  LightBlur = 3,
  FaintBlur = 4,
  MediumBlur = 5,
};

struct FilterKernel {
  int size = 3;                       ///< 3 or 5.
  std::array<uint8_t, 25> weights{};  ///< Row by row, left to right; size x size of them.
  int divisor = 9;                    ///< The sum of the weights.
};

/// The kernel that the settings ask for; nothing for no filter: a size of 0, kind 0, or a kind
/// above 5. Every size but 0 and 3 takes the 5 x 5 kernel.
[[nodiscard]] std::optional<FilterKernel> AntiAliasKernel(const AntiAliasSettings& settings);

class AntiAliasFilter {
 public:
  /// Filters lines of `width` pixels. False, with the arena's out-of-memory flag raised, when the
  /// window's rows cannot be had.
  [[nodiscard]] bool Begin(FrameArena& arena, const FilterKernel& kernel, int32_t width);
  bool IsActive() const { return !rows_.empty(); }

  /// Takes the next line, of `width` pixels. The lines of a frame come each once, in order, from
  /// the first; `line` is the first one's number, then counts on.
  void Push(int32_t line, std::span<const uint32_t> pixels);
  /// No more lines: those held become ready.
  void Finish() { finished_ = true; }
  /// The next filtered line, into `out` (`width` pixels): its number, or nothing while it waits
  /// for the lines below it.
  [[nodiscard]] std::optional<int32_t> Pop(std::span<uint32_t> out);

 private:
  /// Row `r` of the lines pushed, with `half` repeated pixels on each side.
  std::span<uint32_t> Row(int32_t r) {
    return rows_.subspan(static_cast<size_t>(r % kernel_.size) * stride_, stride_);
  }

  FilterKernel kernel_;
  int32_t half_ = 1;
  int32_t width_ = 0;
  size_t stride_ = 0;
  std::span<uint32_t> rows_;  ///< `size` rows of `stride_` pixels, a ring.
  int32_t firstLine_ = 0;
  int32_t pushed_ = 0;  ///< Lines taken.
  int32_t popped_ = 0;  ///< Lines let out.
  bool finished_ = false;
};

}  // namespace loomcast
