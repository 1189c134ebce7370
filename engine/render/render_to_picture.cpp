#include "engine/render/render_to_picture.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/numeric.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/image/image_handle.h"
#include "engine/image/streamed_image.h"
#include "engine/render/frame_control.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/fixed_point.h"
#include "engine/shading/frame_output.h"
#include "engine/shading/frame_state.h"
#include "engine/shading/render_passes.h"

namespace loomcast {
namespace {

/// The background of the output and the file it goes to, as the frame's picture pass.
class PictureOutput final : public PicturePass {
 public:
  PictureOutput(const OutputDescriptor& descriptor, Surface* background)
      : descriptor_(descriptor),
        writer_(descriptor.outputFile, ImageFileType{.code = ImageFileTypeCode::Tga},
                PixelSize{descriptor.width, descriptor.height}, PixelCode::Argb32, OpenMode::Write),
        background_(background) {
    if (background_) {
      const PixelSize size = background_->GetSize();
      sourceWidth_ = size.width;
      verticalScale_ = static_cast<double>(size.height) / descriptor.height;
      sourceRow_.resize(static_cast<size_t>(std::max(size.width, 1)));
      nextRow_.resize(sourceRow_.size());
    }
    writer_.BeginWrite(TransferFlag::TopDown, PixelRect{0, 0, descriptor.width, descriptor.height});
  }

  bool IsOpen() const { return writer_.IsStreamedImageOpen(); }
  bool Failed() const { return failed_; }
  ImageStatus Finish() { return writer_.EndWrite(); }

  void FillLine(ScanlineFrame& frame, int32_t first, int32_t last, int32_t line) override {
    FillLineBackgroundColour(frame, first, last);
    if (!background_ || sourceWidth_ <= 0) return;
    // The picture's rows run top-down, like the file's.
    const int32_t row = descriptor_.height - 1 - line;
    if (row < 0 || row >= descriptor_.height) return;
    const double y = row * verticalScale_;
    const int32_t sourceRow = Truncate<int32_t>(y);
    const int32_t eighth = Truncate<int32_t>(8 * y) & 7;
    if (!ReadSourceRow(sourceRow, sourceRow_)) return;
    if (eighth != 0 && ReadSourceRow(sourceRow + 1, nextRow_)) {
      for (size_t i = 0; i < sourceRow_.size(); ++i) {
        sourceRow_[i] = Mix(sourceRow_[i], nextRow_[i], eighth);
      }
    }
    const int32_t width = last - first + 1;
    if (width <= 0) return;
    const FixedStepper step = SetupEdgeStep(0, sourceWidth_ - 1, descriptor_.width);
    std::vector<Pixel> resampled(static_cast<size_t>(width));
    ResampleRow(sourceRow_, resampled, step.value + first * step.step, step.step);
    for (int32_t x = first; x <= last; ++x) {
      const Pixel p = resampled[static_cast<size_t>(x - first)];
      // The line keeps alpha inverted while it is built.
      const uint32_t pixel =
          PackLinePixel(p.red, p.green, p.blue, static_cast<uint8_t>(255 - p.alpha));
      frame.lines.colour[static_cast<size_t>(x)] = pixel;
      frame.lines.background[static_cast<size_t>(x)] = pixel;
    }
  }

  bool DeliverLine(ScanlineFrame& frame, int32_t first, int32_t last, int32_t line) override {
    if (line == 0) expectedLine_ = 0;
    if (line != expectedLine_) return true;  // out of order: dropped
    ++expectedLine_;
    const int32_t row = descriptor_.height - 1 - line;
    if (row < 0 || row >= descriptor_.height) return true;
    const int32_t from = std::max(first, 0);
    const int32_t to = std::min(last, descriptor_.width - 1);
    if (to < from) return true;
    const auto pixels = std::as_bytes(
        frame.lines.colour.subspan(static_cast<size_t>(from), static_cast<size_t>(to - from + 1)));
    writer_.WriteRect(PixelRect{from, row, to + 1, row + 1},
                      RowView(reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size()),
                      PixelCode::Argb32);
    return true;
  }

 private:
  static Pixel Mix(Pixel a, Pixel b, int32_t eighth) {
    const auto mix = [&](uint8_t x, uint8_t y) {
      return static_cast<uint8_t>((y * eighth + x * (8 - eighth)) >> 3);
    };
    return {mix(a.blue, b.blue), mix(a.green, b.green), mix(a.red, b.red), mix(a.alpha, b.alpha)};
  }

  bool ReadSourceRow(int32_t row, std::vector<Pixel>& into) {
    const PixelSize size = background_->GetSize();
    row = std::clamp(row, 0, size.height - 1);
    RowBuffer buffer(reinterpret_cast<uint8_t*>(into.data()), into.size() * sizeof(Pixel));
    const RowView read = background_->ReadRow(buffer, row, PixelCode::Argb32);
    if (read.size() < into.size() * sizeof(Pixel)) {
      failed_ = true;
      return false;
    }
    if (read.data() != buffer.data())
      std::copy(read.begin(), read.begin() + buffer.size(), buffer.begin());
    return true;
  }

  const OutputDescriptor& descriptor_;
  StreamedImage writer_;
  Surface* background_;
  int32_t sourceWidth_ = 0;
  double verticalScale_ = 1;
  std::vector<Pixel> sourceRow_;
  std::vector<Pixel> nextRow_;
  int32_t expectedLine_ = 0;
  bool failed_ = false;
};

}  // namespace

void ResampleRow(std::span<const Pixel> source, std::span<Pixel> destination, int32_t position,
                 int32_t step) {
  if (source.empty()) return;
  const auto last = static_cast<int64_t>(source.size() - 1);
  int64_t at = position;
  for (Pixel& out : destination) {
    const int64_t index = std::clamp<int64_t>(at >> 16, 0, last);
    const int32_t f = static_cast<int32_t>((at >> 13) & 7);
    const Pixel p = source[static_cast<size_t>(index)];
    // The pixel after the last is the last itself.
    const Pixel n = source[static_cast<size_t>(std::min(index + 1, last))];
    const auto mix = [&](uint8_t a, uint8_t b) {
      return static_cast<uint8_t>((a * (8 - f) + b * f) >> 3);
    };
    out = {mix(p.blue, n.blue), mix(p.green, n.green), mix(p.red, n.red), mix(p.alpha, n.alpha)};
    at += step;
  }
}

PictureRenderStatus RenderFrameToPicture(const OutputDescriptor& descriptor) {
  if (descriptor.width <= 0 || descriptor.height <= 0) return PictureRenderStatus::NoResources;
  if (descriptor.width > kMaxLineWidth || descriptor.height > kMaxLines) {
    return PictureRenderStatus::TooWide;
  }
  EngineStopFlag::Clear();

  // The background: the rows of a TGA file, the background picture, or the plain colour.
  std::unique_ptr<StreamedImage> reader;
  Surface* background = nullptr;
  if (descriptor.background == OutputBackground::File) {
    reader = std::make_unique<StreamedImage>(
        descriptor.backgroundFile, ImageFileType{.code = ImageFileTypeCode::Tga},
        PixelSize{descriptor.width, descriptor.height}, PixelCode::Argb32, OpenMode::Read);
    if (reader->IsStreamedImageOpen()) background = reader.get();
  }
  if (!background && descriptor.background != OutputBackground::Plain) {
    background = ResolveImageHandle(RenderSettings().background.picture);
  }

  PictureOutput output(descriptor, background);
  if (!output.IsOpen()) return PictureRenderStatus::NoResources;

  // The frame sees the output as its whole view.
  const Viewport savedViewport = GetViewportRect();
  const ScopeGuard restoreViewport([&] {
    SetViewportRect(savedViewport);
    UpdateProjection();
  });
  SetViewportRect(Viewport::OfSize(descriptor.width, descriptor.height));
  UpdateProjection();
  (void)RenderFrame(&output);

  if (output.Failed() || EngineStopFlag::IsRaised()) {
    GetRenderPasses().renderFailed = true;
    return PictureRenderStatus::Stopped;
  }
  return output.Finish() == ImageStatus::Done ? PictureRenderStatus::Done
                                              : PictureRenderStatus::WriteFailed;
}

}  // namespace loomcast
