#include "engine/shading/frame_output.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "engine/core/fill.h"
#include "engine/core/four_words.h"
#include "engine/core/stop_flag.h"

namespace loomcast {

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000;
constexpr uint32_t kBlackBackground = 0xFF000000;

/// The inclusive span first..last of the line that lies inside both the line and the target.
struct Span {
  int32_t first;
  int32_t last;
  bool IsEmpty() const { return first > last; }
};

Span ClipToLine(int32_t first, int32_t last, size_t lineSize) {
  const int64_t end = std::min<int64_t>(last, static_cast<int64_t>(lineSize) - 1);
  return {std::max(first, 0), static_cast<int32_t>(end)};
}

std::span<uint8_t> Bytes(std::span<uint32_t> pixels) {
  return {reinterpret_cast<uint8_t*>(pixels.data()), pixels.size_bytes()};
}

/// Eight pixels a turn, four to a vector register: every line's pixels pass through here on their
/// way out.
void InvertAlpha(std::span<uint32_t> pixels) {
  constexpr size_t kLanes = sizeof(FourWords) / sizeof(uint32_t);
  const auto invert = [&pixels](size_t i) {
    const FourWords inverted = LoadFourWords(&pixels[i]) ^ kAlphaMask;
    std::memcpy(&pixels[i], &inverted, sizeof inverted);
  };
  size_t i = 0;
  for (; i + 2 * kLanes <= pixels.size(); i += 2 * kLanes) {
    invert(i);
    invert(i + kLanes);
  }
  for (; i < pixels.size(); ++i) pixels[i] ^= kAlphaMask;
}

}  // namespace

void FillLineBackgroundColour(ScanlineFrame& frame, int32_t first, int32_t last) {
  LineBuffers& lines = frame.lines;
  const Span span = ClipToLine(first, last, lines.colour.size());
  if (span.IsEmpty()) return;
  const bool shown = frame.output.showBackground && frame.backgroundMode != BackgroundMode::Black;
  const uint32_t pixel = shown ? frame.output.background : kBlackBackground;
  const auto count = static_cast<size_t>(span.last - span.first + 1);
  const auto from = static_cast<size_t>(span.first);
  FillInts(&lines.colour[from], count, pixel);
  if (lines.background.size() >= from + count) FillInts(&lines.background[from], count, pixel);
  if (lines.depth.size() >= from + count) FillWords16(&lines.depth[from], count, kDepthCodeEmpty);
}

namespace {

/// The target's row of a line: rows run top-down, lines bottom-up.
int32_t TargetRow(const FrameOutput& output, int32_t line) {
  return output.targetHeight - 1 - line;
}

/// The surface that a picture background is read back from: the target's input, the off-screen
/// picture that the background was composed into, which takes none of the drawing on the outputs;
/// else its first output.
Surface* BackgroundSource(const FrameOutput& output) {
  if (!output.target) return nullptr;
  Surface* composed = output.target->GetInput(0);
  return composed ? composed : output.target->GetOutput(0);
}

}  // namespace

void FillLineBackground(ScanlineFrame& frame, int32_t first, int32_t last, int32_t line,
                        LineFillMode mode) {
  LineBuffers& lines = frame.lines;
  if (PicturePass* pass = frame.output.picturePass) {
    const Span span = ClipToLine(first, last, lines.colour.size());
    if (span.IsEmpty()) return;
    pass->FillLine(frame, span.first, span.last, line, mode.Has(LineFill::Doubled));
    const auto from = static_cast<size_t>(span.first);
    const auto count = static_cast<size_t>(span.last - span.first + 1);
    if (lines.background.size() >= from + count) {
      std::copy_n(lines.colour.begin() + from, count, lines.background.begin() + from);
    }
    return;
  }
  FillLineBackgroundColour(frame, first, last);
  Surface* source = BackgroundSource(frame.output);
  if (!source || !mode.Has(LineFill::PictureRow) || !frame.output.showBackground) return;
  const int32_t row = TargetRow(frame.output, line);
  if (row < 0 || row >= frame.output.targetHeight) return;

  // The target's pixels under the span: in doubled units each of them covers two line pixels.
  const bool doubled = mode.Has(LineFill::Doubled);
  const int32_t sourceFirst = std::max(doubled ? first >> 1 : first, 0);
  const int32_t sourceLast = std::min(doubled ? last >> 1 : last, frame.output.targetWidth - 1);
  if (sourceFirst > sourceLast) return;
  const int32_t sourceCount = sourceLast - sourceFirst + 1;
  const int32_t lineFirst = doubled ? sourceFirst * 2 : sourceFirst;
  const int32_t lineCount = doubled ? sourceCount * 2 : sourceCount;
  if (static_cast<size_t>(lineFirst) + static_cast<size_t>(lineCount) > lines.colour.size()) return;

  // Read into the end of the run, then spread from the last pixel down, so that nothing is
  // overwritten before it is read.
  const std::span<uint32_t> run =
      lines.colour.subspan(static_cast<size_t>(lineFirst), static_cast<size_t>(lineCount));
  const std::span<uint32_t> read = run.last(static_cast<size_t>(sourceCount));
  const RowView pixels =
      source->ReadRect(Bytes(read), {sourceFirst, row, sourceLast + 1, row + 1}, PixelCode::Argb32);
  if (pixels.size() < read.size_bytes()) return;
  if (pixels.data() != reinterpret_cast<const uint8_t*>(read.data())) {
    std::memcpy(read.data(), pixels.data(), read.size_bytes());
  }
  if (doubled) {
    for (int32_t i = sourceCount; i-- > 0;) {
      const uint32_t pixel = read[static_cast<size_t>(i)];
      run[static_cast<size_t>(2 * i)] = pixel;
      run[static_cast<size_t>(2 * i + 1)] = pixel;
    }
  }
  InvertAlpha(run);
  const auto from = static_cast<size_t>(lineFirst), count = static_cast<size_t>(lineCount);
  if (lines.depth.size() >= from + count) {
    std::fill_n(lines.depth.begin() + from, count, kDepthCodeEmpty);
  }
  if (lines.background.size() >= from + count) {
    std::copy_n(run.begin(), count, lines.background.begin() + from);
  }
}

namespace {

std::span<uint32_t> LinePixels(ScanlineFrame& frame, const Span& span) {
  return frame.lines.colour.subspan(static_cast<size_t>(span.first),
                                    static_cast<size_t>(span.last - span.first + 1));
}

}  // namespace

bool WriteLine(ScanlineFrame& frame, int32_t first, int32_t last, int32_t line) {
  FinishLinePixels(frame, first, last);
  return WriteFinishedLine(frame, first, last, line);
}

void FinishLinePixels(ScanlineFrame& frame, int32_t first, int32_t last) {
  const Span span = ClipToLine(first, last, frame.lines.colour.size());
  if (span.IsEmpty() || frame.output.keepAlpha) return;
  InvertAlpha(LinePixels(frame, span));
}

bool WriteFinishedLine(ScanlineFrame& frame, int32_t first, int32_t last, int32_t line) {
  const Span span = ClipToLine(first, last, frame.lines.colour.size());
  if (span.IsEmpty()) return true;
  const std::span<uint32_t> pixels = LinePixels(frame, span);
  if (PicturePass* pass = frame.output.picturePass) {
    return pass->DeliverLine(frame, span.first, span.last, line);
  }
  SurfaceFilter* target = frame.output.target;
  const FrameOutput& output = frame.output;
  const int32_t row = TargetRow(output, line);
  if (!target || row < 0 || row >= output.targetHeight || span.first >= output.targetWidth) {
    return true;
  }
  const int32_t right = std::min(span.last + 1, output.targetWidth);
  target->WriteRectToOutputs({span.first, row, right, row + 1},
                             Bytes(pixels.first(static_cast<size_t>(right - span.first))),
                             PixelCode::Argb32);
  return true;
}

namespace {

constexpr int kChannels = 4;

/// One padded row of the blur: a pixel before the first and one after the last, which repeat them.
class BlurRow {
 public:
  BlurRow(std::span<uint8_t> bytes, int32_t width) : bytes_(bytes), width_(width) {}

  /// Reads row `y` of `rect` and runs the horizontal pass; false when it cannot be read.
  bool Read(Surface& target, const PixelRect& rect, int32_t y) {
    const std::span<uint8_t> inner =
        bytes_.subspan(kChannels, static_cast<size_t>(width_) * kChannels);
    const RowView row =
        target.ReadRect(inner, {rect.left, y, rect.right, y + 1}, PixelCode::Argb32);
    if (row.size() < inner.size()) return false;
    if (row.data() != inner.data()) std::memcpy(inner.data(), row.data(), inner.size());
    std::memcpy(bytes_.data(), inner.data(), kChannels);
    std::memcpy(bytes_.data() + (width_ + 1) * kChannels, inner.data() + (width_ - 1) * kChannels,
                kChannels);
    Horizontal();
    return true;
  }

  std::span<uint8_t> Pixels() { return bytes_.first(static_cast<size_t>(width_) * kChannels); }
  uint8_t& operator[](size_t i) { return bytes_[i]; }

 private:
  /// Each pixel k becomes about (p[k - 1] + 2 p[k] + p[k + 1]) / 8, every halving truncating, and
  /// lands one pixel to the left: at the front of the row.
  void Horizontal() {
    uint8_t* q = bytes_.data();
    for (int i = 0; i < 2 * kChannels; ++i) q[i] >>= 1;
    const int count = width_ * kChannels;
    for (int i = 0; i < count; ++i) {
      q[i + 2 * kChannels] >>= 1;
      q[i] = static_cast<uint8_t>((q[i + kChannels] + ((q[i + 2 * kChannels] + q[i]) >> 1)) >> 1);
    }
  }

  std::span<uint8_t> bytes_;
  int32_t width_;
};

}  // namespace

bool BlurFrame(Surface& target, const PixelRect& requested) {
  const PixelSize size = target.GetSize();
  const PixelRect rect{std::max(requested.left, 0), std::max(requested.top, 0),
                       std::min(requested.right, size.width),
                       std::min(requested.bottom, size.height)};
  if (rect.IsEmpty()) return true;
  const int32_t width = rect.Width();
  const size_t rowBytes = static_cast<size_t>(width + 2) * kChannels;
  const std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[3 * rowBytes]);
  if (!block) {
    ReportOutOfMemory();
    return false;
  }
  std::array<BlurRow, 3> slots = {BlurRow({block.get(), rowBytes}, width),
                                  BlurRow({block.get() + rowBytes, rowBytes}, width),
                                  BlurRow({block.get() + 2 * rowBytes, rowBytes}, width)};
  BlurRow* above = &slots[0];
  BlurRow* centre = &slots[1];
  BlurRow* below = &slots[2];
  if (!above->Read(target, rect, rect.top) || !centre->Read(target, rect, rect.top)) return false;
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    if (PollAbortRequest()) return false;
    if (!below->Read(target, rect, std::min(y + 1, rect.bottom - 1))) return false;
    // Above and below at half weight, the centre at full: 1-2-1 down, at the scale of the pass.
    for (size_t i = 0; i < static_cast<size_t>(width) * kChannels; ++i) {
      (*above)[i] = static_cast<uint8_t>((((*below)[i] + (*above)[i]) >> 1) + (*centre)[i]);
    }
    target.WriteRect({rect.left, y, rect.right, y + 1}, above->Pixels(), PixelCode::Argb32);
    std::swap(above, centre);
    std::swap(centre, below);
  }
  return true;
}

}  // namespace loomcast
