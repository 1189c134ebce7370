#include "engine/render/render_to_picture.h"

#include "engine/scene/settings/view_settings.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/memory_block.h"
#include "engine/core/numeric.h"
#include "engine/core/path.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_handle.h"
#include "engine/image/palette.h"
#include "engine/image/streamed_image.h"
#include "engine/render/environment/picture_lines.h"
#include "engine/render/frame_control.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/shading/fixed_point.h"
#include "engine/shading/frame_output.h"
#include "engine/shading/frame_state.h"
#include "engine/shading/nested_frame.h"
#include "engine/shading/output_file_check.h"
#include "engine/shading/render_passes.h"
#include "platform/file_system.h"

namespace loomcast {
namespace {

BackgroundRowCache& RowCache() {
  static BackgroundRowCache cache;
  return cache;
}

/// Empties the row cache: nothing live, nothing kept.
void ClearRowCache() {
  BackgroundRowCache& cache = RowCache();
  cache.live = false;
  cache.buffer = {};
  cache.row = -1;
}

/// The format of the output file's pixels. Files keep 24 bits as the pixels of 32 without their
/// alpha.
PixelCode WrittenFormat(PixelCode requested) {
  return requested == PixelCode::Rgb24 ? PixelCode::Rgb32 : requested;
}

ImageFileType FileTypeOf(const OutputDescriptor& descriptor) {
  return {.code = descriptor.fileType, .flags = descriptor.fileFlags};
}

bool IsWritable(const OutputDescriptor& descriptor) {
  return CanWriteImageFile(FileTypeOf(descriptor), WrittenFormat(descriptor.format));
}

/// Whether the frame's lines, which come bottom line first in 32 bits, can go into the output file
/// as they come. An 8-bit file's palette is chosen for the whole frame, and a file that stores its
/// top row first must be given that row first: such outputs are staged in a file of their own.
bool WritesLinesAsTheyCome(const OutputDescriptor& descriptor) {
  if (descriptor.format == PixelCode::Indexed8) return false;
  const std::unique_ptr<ImageFile> file =
      CreateImageFile(FileTypeOf(descriptor), descriptor.outputFile);
  return file && file->GetImageFileMode().Has(TransferFlag::BottomUp);
}

/// Where the frame is staged for an output: beside it.
std::string StagedFrameName(const OutputDescriptor& descriptor) {
  return descriptor.outputFile + "~.tga";
}

/// Writes the staged frame, open for reading, into the descriptor's file in the order that the
/// file stores its rows. An 8-bit file gets a palette chosen for the frame's colours, and each
/// pixel its nearest entry: the palette is made for these colours, and the row ditherer, which
/// carries its error along a row, would drift on a face whose colour no two entries enclose into
/// entries far from it. A file that could not be finished is removed.
ImageStatus WriteStagedFrame(StreamedImage& frame, const OutputDescriptor& descriptor) {
  if (!frame.IsStreamedImageOpen()) return ImageStatus::WriteFailure;
  const PixelSize size = frame.GetSize();
  std::vector<Pixel> colours(static_cast<size_t>(size.width));
  const auto readRow = [&](int row) {
    return frame.ReadRow(AsRowBuffer(colours), row, PixelCode::Argb32);
  };
  PixelFormat format = WrittenFormat(descriptor.format);
  const bool indexed = format.Code() == PixelCode::Indexed8;
  if (indexed) {
    auto palette = std::make_shared<Palette>();
    for (int row = 0; row < size.height; ++row) {
      if (PollAbortRequest()) return ImageStatus::Stopped;
      const RowView pixels = readRow(row);
      if (pixels.empty()) return ImageStatus::WriteFailure;
      palette->AddPixels(pixels, size.width, PixelCode::Argb32);
    }
    palette->FinishQuantize(Palette::kMaxEntries);
    format = PixelFormat(PixelCode::Indexed8, std::move(palette));
  }
  std::vector<uint8_t> indices(indexed ? colours.size() : 0);
  StreamedImage file(descriptor.outputFile, FileTypeOf(descriptor), size, format, OpenMode::Write);
  const bool bottomUp = file.GetWriteFlags().Has(TransferFlag::BottomUp);
  bool stopped = false;
  for (int i = 0; i < size.height && file.IsStreamedImageOpen(); ++i) {
    stopped = PollAbortRequest();
    if (stopped) break;
    const int row = bottomUp ? size.height - 1 - i : i;
    const RowView pixels = readRow(row);
    if (pixels.empty()) break;
    if (!indexed) {
      file.WriteRow(row, pixels, PixelCode::Argb32);
      continue;
    }
    std::ranges::transform(AsPixels(pixels), indices.begin(),
                           [&](Pixel colour) { return format.IndexOf(colour); });
    file.WriteRow(row, indices, format);
  }
  const ImageStatus closed = file.CloseStreamedImage();
  const ImageStatus status = stopped ? ImageStatus::Stopped : closed;
  if (status != ImageStatus::Done) RemoveFile(descriptor.outputFile);
  return status;
}

/// Where the output lies in the picture that its background is laid over: the background is
/// scaled to `size`, and the output's pixel (x, row), rows top-down, is its pixel (x + column,
/// row + row).
struct BackgroundCut {
  PixelSize size;
  int32_t column = 0;
  int32_t row = 0;

  /// The background laid over the whole of the output.
  static BackgroundCut Whole(const OutputDescriptor& descriptor) {
    return {.size = {descriptor.width, descriptor.height}};
  }
};

/// The background of the output and the file or picture that it goes to, as the frame's picture
/// pass. The frame's pixel (`origin.x`, `origin.line`) is the output's bottom left.
class PictureOutput final : public PicturePass {
 public:
  struct Origin {
    int32_t x = 0;
    int32_t line = 0;
  };

  PictureOutput(const OutputDescriptor& descriptor, Surface* background, bool live, Origin origin,
                const BackgroundCut& cut)
      : descriptor_(descriptor),
        background_(background),
        live_(live),
        origin_(origin),
        cut_(cut),
        row_(static_cast<size_t>(descriptor.width)) {
    if (background_) {
      const PixelSize source = background_->GetSize();
      sourceWidth_ = source.width;
      sourceHeight_ = source.height;
      verticalScale_ = static_cast<double>(source.height) / cut.size.height;
      sourceRow_.resize(static_cast<size_t>(std::max(source.width, 1)));
      if (!live_) nextRow_.resize(sourceRow_.size());
    }
  }

  /// Opens the writer on the output file, or on the file that stages the frame for it. False when
  /// it cannot be opened; a format that cannot hold the output's pixels makes no file.
  bool OpenFile() {
    if (!IsWritable(descriptor_)) return false;
    staged_ = !WritesLinesAsTheyCome(descriptor_);
    if (staged_) {
      // Uncompressed, so that its rows can be read back in the output's order at the cost of
      // one row each.
      file_.emplace(StagedFrameName(descriptor_), ImageFileType{.code = ImageFileTypeCode::Tga},
                    Size(), PixelCode::Argb32, OpenMode::Write, FileLifetime::Temporary,
                    SaveFlags{});
    } else {
      file_.emplace(descriptor_.outputFile, FileTypeOf(descriptor_), Size(),
                    WrittenFormat(descriptor_.format), OpenMode::Write);
    }
    if (!file_->IsStreamedImageOpen()) {
      file_.reset();
      return false;
    }
    return Begin(*file_);
  }

  /// Opens the writer on a picture of the output's size.
  bool OpenPicture(ImageHandle handle) {
    auto* picture = dynamic_cast<Bitmap*>(ResolveImageHandle(handle));
    return picture && picture->GetSize() == Size() && Begin(*picture);
  }

  /// Each written row also goes to `stream`, which outlives the output.
  void StreamRowsTo(RenderOutputStream* stream) { stream_ = stream; }

  bool IsOpen() const { return destination_ != nullptr; }
  bool Failed() const { return failed_; }
  /// Finishes the output: the file as written, or the staged frame written into it.
  ImageStatus Finish() {
    const ImageStatus status = destination_->EndWrite();
    if (!file_ || status != ImageStatus::Done) return status;
    if (!staged_) return file_->CloseStreamedImage();
    file_->OpenStreamedImage(OpenMode::Read);
    return WriteStagedFrame(*file_, descriptor_);
  }

  /// Removes what a render that failed has written: the output file, or the staged frame, which
  /// goes with its image.
  void Discard() {
    if (!file_) return;
    const bool wroteOutput = !staged_;
    file_.reset();
    if (wroteOutput) RemoveFile(descriptor_.outputFile);
  }

  /// Sets the row cache up for a live background: live when the source has a frame to give, and
  /// with a row kept under supersampling. False when memory for the kept row is short.
  [[nodiscard]] bool StartLiveRows(bool doubleResolution) {
    BackgroundRowCache& cache = RowCache();
    cache.live = live_ && sourceWidth_ > 0 && sourceHeight_ > 0;
    if (!cache.live || !doubleResolution) return true;
    if (ScopedAllocationFailure::FailsNow()) return false;
    cache.buffer.resize(static_cast<size_t>(descriptor_.width));
    cache.row = -1;
    return true;
  }

  void FillLine(ScanlineFrame& frame, int32_t first, int32_t last, int32_t line,
                bool doubled) override {
    FillLineBackgroundColour(frame, first, last);
    if (!background_ || sourceWidth_ <= 0) return;
    // The picture's rows run top-down, like the file's.
    const int32_t row = descriptor_.height - 1 - (line - origin_.line);
    if (row < 0 || row >= descriptor_.height) return;
    if (row + cut_.row < 0 || row + cut_.row >= cut_.size.height) return;
    // The output pixels under the span that the background reaches.
    const int32_t from = std::max({(doubled ? first >> 1 : first) - origin_.x, 0, -cut_.column});
    const int32_t to = std::min({(doubled ? last >> 1 : last) - origin_.x, descriptor_.width - 1,
                                 cut_.size.width - 1 - cut_.column});
    if (to < from) return;
    const bool filled = RowCache().live ? LiveRow(row) : PictureRow(row, from, to);
    if (filled) LayBackgroundRow(frame, row_, origin_.x, from, to, first, last, doubled);
  }

  bool DeliverLine(ScanlineFrame& frame, int32_t first, int32_t last, int32_t line) override {
    const int32_t outputLine = line - origin_.line;
    if (outputLine == 0) expectedLine_ = 0;
    if (outputLine != expectedLine_) return true;  // out of order: dropped
    ++expectedLine_;
    const int32_t row = descriptor_.height - 1 - outputLine;
    if (row < 0 || row >= descriptor_.height) return true;
    const int32_t from = std::max(first - origin_.x, 0);
    const int32_t to = std::min(last - origin_.x, descriptor_.width - 1);
    if (to < from) return true;
    const auto pixels = std::as_bytes(frame.lines.colour.subspan(
        static_cast<size_t>(from + origin_.x), static_cast<size_t>(to - from + 1)));
    const RowView written(reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size());
    destination_->WriteRect(PixelRect{from, row, to + 1, row + 1}, written, PixelCode::Argb32);
    if (stream_) (void)stream_->WriteRow(written, row);
    return true;
  }

 private:
  static Pixel Mix(Pixel a, Pixel b, int32_t eighth) {
    const auto mix = [&](uint8_t x, uint8_t y) {
      return static_cast<uint8_t>((y * eighth + x * (8 - eighth)) >> 3);
    };
    return {mix(a.blue, b.blue), mix(a.green, b.green), mix(a.red, b.red), mix(a.alpha, b.alpha)};
  }

  /// Output pixels from..to of `row` into `row_`, from the picture scaled to the cut's size.
  bool PictureRow(int32_t row, int32_t from, int32_t to) {
    const double y = (row + cut_.row) * verticalScale_;
    const int32_t sourceRow = Truncate<int32_t>(y);
    const int32_t eighth = Truncate<int32_t>(8 * y) & 7;
    if (!ReadSourceRow(sourceRow, sourceRow_)) return false;
    if (eighth != 0 && ReadSourceRow(sourceRow + 1, nextRow_)) {
      for (size_t i = 0; i < sourceRow_.size(); ++i) {
        sourceRow_[i] = Mix(sourceRow_[i], nextRow_[i], eighth);
      }
    }
    // A picture as wide as the output is copied pixel for pixel; any other spreads its first to
    // last pixel over the output.
    const FixedStepper step = sourceWidth_ == cut_.size.width
                                  ? FixedStepper{.value = 0, .step = kFixedOne}
                                  : SetupEdgeStep(0, sourceWidth_ - 1, cut_.size.width);
    ResampleRow(
        sourceRow_,
        std::span(row_).subspan(static_cast<size_t>(from), static_cast<size_t>(to - from + 1)),
        step.value + (from + cut_.column) * step.step, step.step);
    return true;
  }

  /// The whole of `row` into `row_`, from the live source's current frame: the kept row when it is
  /// this one, else read and kept.
  bool LiveRow(int32_t row) {
    BackgroundRowCache& cache = RowCache();
    if (cache.row == row && !cache.buffer.empty()) {
      std::ranges::copy(cache.buffer, row_.begin());
      return true;
    }
    if (!ReadLiveRow(row)) return false;
    if (!cache.buffer.empty()) {
      std::ranges::copy(row_, cache.buffer.begin());
      cache.row = row;
    }
    return true;
  }

  /// The live source's row under output row `row`, by nearest pixels.
  bool ReadLiveRow(int32_t row) {
    const PixelSize& size = cut_.size;
    // The whole source is laid over the cut's size.
    const BackgroundMapping mapping{.fitted = {0, 0, sourceWidth_, sourceHeight_},
                                    .view = size.ToRect()};
    const auto sourceRow = ScreenToBackgroundPixel(mapping, {0, row + cut_.row}).y;
    if (!ReadSourceRow(sourceRow, sourceRow_)) return false;
    for (int32_t x = 0; x < descriptor_.width; ++x) {
      const int32_t column = std::clamp(x + cut_.column, 0, size.width - 1);
      const auto sourceX = static_cast<size_t>(ScreenToBackgroundPixel(mapping, {column, 0}).x);
      row_[static_cast<size_t>(x)] = sourceRow_[sourceX];
    }
    return true;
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

  PixelSize Size() const { return {descriptor_.width, descriptor_.height}; }

  bool Begin(Bitmap& destination) {
    destination_ = &destination;
    destination_->BeginWrite(TransferFlag::TopDown,
                             PixelRect{0, 0, descriptor_.width, descriptor_.height});
    return true;
  }

  const OutputDescriptor& descriptor_;
  RenderOutputStream* stream_ = nullptr;
  std::optional<StreamedImage> file_;
  bool staged_ = false;  ///< `file_` stages the frame for the output file.
  Bitmap* destination_ = nullptr;
  Surface* background_;
  bool live_;
  Origin origin_;
  BackgroundCut cut_;
  int32_t sourceWidth_ = 0;
  int32_t sourceHeight_ = 0;
  double verticalScale_ = 1;
  std::vector<Pixel> sourceRow_;
  std::vector<Pixel> nextRow_;
  std::vector<Pixel> row_;  ///< One output row of background pixels.
  int32_t expectedLine_ = 0;
  bool failed_ = false;
};

}  // namespace

const BackgroundRowCache& PictureBackgroundRowCache() { return RowCache(); }

PixelPoint ScreenToBackgroundPixel(const BackgroundMapping& mapping, PixelPoint screen) {
  const PixelRect& view = mapping.view;
  const PixelRect& fitted = mapping.fitted;
  if (view.Width() <= 0 || view.Height() <= 0) return {fitted.left, fitted.top};
  return {static_cast<int32_t>(int64_t{screen.x - view.left} * fitted.Width() / view.Width() +
                               fitted.left),
          static_cast<int32_t>(int64_t{screen.y - view.top} * fitted.Height() / view.Height() +
                               fitted.top)};
}

Vector2<double> ScreenToBackgroundPoint(const OutputProjection& output, const View& view,
                                        int subpixelShift, Vector2<double> screen) {
  const double perPixel = std::ldexp(1.0, subpixelShift);
  const LineRect& viewport = view.viewport;
  // The view's pixels per unit of its window.
  const double perUnitX = viewport.Width() / (view.windowXMax - view.windowXMin);
  const double perUnitY = viewport.Height() / (view.windowYMax - view.windowYMin);
  // The point on the window's plane, then in the output's pixels, then in its sizes.
  const Vector2<double> window{
      (screen.x - viewport.left * perPixel) / (perPixel * perUnitX) + view.windowXMin,
      (screen.y - viewport.firstLine * perPixel) / (perPixel * perUnitY) + view.windowYMin};
  return {(window.x - output.windowXMin) * output.pixelsPerUnitX / output.output.width,
          (window.y - output.windowYMin) * output.pixelsPerUnitY / output.output.height};
}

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

bool NextOutputFile(const OutputDescriptor& /*descriptor*/, ImageHandle /*picture*/) {
  return true;
}

PictureOutputHost& GetPictureOutputHost() {
  static PictureOutputHost host;
  return host;
}

void ResetOutputDescriptor() {
  if (IsRegionRender() || IsSelectedOnlyRender()) return;
  PictureOutputHost& host = GetPictureOutputHost();
  const OutputSettings& settings = host.settings;
  OutputDescriptor& record = host.output;
  if (settings.kind) {
    record.background = *settings.kind;
    record.width = settings.width;
    record.height = settings.height;
    record.region = settings.region;
    record.format = settings.format;
  } else {
    const ViewRenderTarget& target = CurrentRenderTarget();
    record.background = OutputBackground::Plain;
    record.width = target.width;
    record.height = target.height;
    record.region.reset();
    record.format = PixelCode::Argb32;
  }
  record.fileType = settings.fileType;
  record.fileFlags = settings.fileFlags;
  record.outputFile = settings.folder + settings.name;
}

bool PassesRenderThroughDescriptor() {
  return GetPictureOutputHost().passesToPicture &&
         RenderSettings().flags.Has(SceneRenderFlag::OutputSizedPasses);
}

OutputSizedView::OutputSizedView() {
  const Surface* output = GetPictureOutputHost().outputPicture;
  if (!output || !PassesRenderThroughDescriptor()) return;
  const PixelSize size = output->GetSize();
  if (size.IsEmpty()) return;
  ViewState& view = GetViewState();
  saved_ = Saved{.viewport = view.viewport, .pixelAspect = view.pixelAspect};
  view.pixelAspect = GetPictureOutputHost().outputPixelAspect;
  SetViewportRect(Viewport::OfSize(size.width, size.height));
}

OutputSizedView::~OutputSizedView() {
  if (!saved_) return;
  GetViewState().pixelAspect = saved_->pixelAspect;
  SetViewportRect(saved_->viewport);
}

namespace {

/// What a render into a picture draws its lines over: the rows of a TGA file, the background
/// picture, or nothing but the plain colour.
struct OutputBackgroundSource {
  explicit OutputBackgroundSource(const OutputDescriptor& descriptor) {
    if (descriptor.background == OutputBackground::File) {
      reader = std::make_unique<StreamedImage>(
          descriptor.backgroundFile, ImageFileType{.code = ImageFileTypeCode::Tga},
          PixelSize{descriptor.width, descriptor.height}, PixelCode::Argb32, OpenMode::Read);
      if (reader->IsStreamedImageOpen()) surface = reader.get();
    }
    if (!surface && descriptor.background != OutputBackground::Plain) {
      ImageBase* picture = ResolveImageHandle(RenderSettings().background.picture);
      live = picture && picture->IsLiveSource();
      surface = picture;
    }
  }

  std::unique_ptr<StreamedImage> reader;
  Surface* surface = nullptr;
  bool live = false;
};

/// The descriptor as the file check sees it: the file rendered over is its source.
FrameOutputDescriptor FrameOutputOf(const OutputDescriptor& descriptor) {
  const auto fileOf = [](std::string_view path) {
    const std::string_view name = FileNameOf(path);
    const std::string_view extension = ExtensionOf(name);
    const std::string_view folder = FolderOf(path);
    return FrameOutputFile{
        // A name without a folder is in the current one, whose disk has the room to check.
        .folder = folder.empty() ? std::string(".\\") : std::string(folder),
        .name = std::string(name.substr(0, name.size() - extension.size() - !extension.empty())),
        .extension = extension.empty() ? std::string() : "." + std::string(extension)};
  };
  const bool overFile = descriptor.background == OutputBackground::File;
  return {.target = fileOf(descriptor.outputFile),
          .source = overFile ? fileOf(descriptor.backgroundFile) : FrameOutputFile{},
          .width = descriptor.width,
          .height = descriptor.height,
          .bytesPerPixel = PixelFormat(descriptor.format).BytesPerPixel(),
          .kind = overFile ? OutputFileKind::OverSource : OutputFileKind::Plain,
          .outputFormat = descriptor.format,
          .staged = !WritesLinesAsTheyCome(descriptor)};
}

/// Opens the host's stream, when it has one, for the output fitted into the render target (into
/// an output of its own size when the target has none yet). False when it will not open.
bool SetupFrameOutput(RenderOutputStream& stream, const OutputDescriptor& descriptor) {
  RenderOutputSink* sink = GetPictureOutputHost().outputStream;
  if (!sink) return true;
  const ViewRenderTarget& target = CurrentRenderTarget();
  const bool sized = target.width > 0 && target.height > 0;
  return stream.Begin(
      *sink, descriptor.width, descriptor.height, 1.0, sized ? target.width : descriptor.width,
      sized ? target.height : descriptor.height, 1.0, std::nullopt, RowDelivery::BottomUp);
}

std::optional<PictureRenderStatus> CheckOutputSize(const OutputDescriptor& descriptor) {
  if (descriptor.width <= 0 || descriptor.height <= 0) return PictureRenderStatus::NoResources;
  if (descriptor.width > kMaxLineWidth || descriptor.height > kMaxLines) {
    return PictureRenderStatus::TooWide;
  }
  if (const std::optional<PixelRect>& region = descriptor.region) {
    const PixelRect frame{0, 0, descriptor.width, descriptor.height};
    if (region->IsEmpty() || region->Intersection(frame) != *region) {
      return PictureRenderStatus::NoResources;
    }
  }
  return std::nullopt;
}

/// The descriptor of the file itself: the region's size when only a region renders.
OutputDescriptor FileDescriptorOf(const OutputDescriptor& descriptor) {
  OutputDescriptor file = descriptor;
  if (descriptor.region) {
    file.width = descriptor.region->Width();
    file.height = descriptor.region->Height();
  }
  return file;
}

/// While it lives, only the descriptor's region renders, when it has one: the clip window is the
/// region (lines counted from the bottom), and the frame is told that a region renders.
class RegionOfFrame {
 public:
  explicit RegionOfFrame(const OutputDescriptor& descriptor) {
    if (!descriptor.region) return;
    const PixelRect& r = *descriptor.region;
    saved_ = Saved{.clipWindow = GetClipWindow(),
                   .threeViews = std::exchange(GetViewSettings().threeViewLayout, false)};
    const int h = descriptor.height;
    SetClipWindow(r.left, h - r.bottom, r.right - 1, h - r.top - 1, descriptor.width, h);
    SaveAndSetRegionRenderFlag();
  }
  ~RegionOfFrame() {
    if (!saved_) return;
    RestoreRenderFlags();
    SetClipWindow(saved_->clipWindow);
    GetViewSettings().threeViewLayout = saved_->threeViews;
  }
  RegionOfFrame(const RegionOfFrame&) = delete;
  RegionOfFrame& operator=(const RegionOfFrame&) = delete;

 private:
  struct Saved {
    ClipWindow clipWindow;
    bool threeViews = false;
  };
  std::optional<Saved> saved_;
};

/// Opens the writer of a pass's output: on the pass's own picture when the descriptor names no
/// file, else on the file. A file that will not open during a mirror or environment pass through
/// the host's descriptor is tried once more after the series agreed to go on, as a series with a
/// next file would have it give that one.
bool OpenPassWriter(PictureOutput& output, const OutputDescriptor& descriptor,
                    ImageHandle passPicture) {
  if (descriptor.outputFile.empty()) return output.OpenPicture(passPicture);
  if (output.OpenFile()) return true;
  const RenderPasses& passes = GetRenderPasses();
  const bool reflectionPass = passes.mirrorPass || passes.environmentPass;
  return reflectionPass && PassesRenderThroughDescriptor() &&
         NextOutputFile(descriptor, passPicture) && output.OpenFile();
}

/// Where a pass's output lies in its background. A pass that renders a region of the view (a
/// mirror) for a host's output picture cuts its part out of the background as that output lays
/// it, so that it shows what the output shows there; any other is laid over the pass's output.
///
/// The output's picture is placed in the view's pixels through the projection: both windows lie on
/// the plane at the projection distance, so a point of the output's window is where the view's
/// window has it. The background is then laid at the size that the output covers in view pixels.
BackgroundCut CutOfPass(const OutputDescriptor& descriptor, const View& view) {
  const Surface* output = GetPictureOutputHost().outputPicture;
  if (!output || !view.regionClip || output->GetSize().IsEmpty()) {
    return BackgroundCut::Whole(descriptor);
  }
  ProjectionWindow outputWindow;
  {
    const OutputSizedView outputSized;
    outputWindow = GetProjectionWindow();
  }
  const LineRect& viewport = view.viewport;
  const double windowWidth = view.windowXMax - view.windowXMin;
  const double windowHeight = view.windowYMax - view.windowYMin;
  if (windowWidth <= 0 || windowHeight <= 0) return BackgroundCut::Whole(descriptor);
  // View pixels per unit of the window, and the output's left and top edges in view pixels (lines
  // count up, so the top edge is the line above the output's top row).
  const double perUnitX = viewport.Width() / windowWidth;
  const double perUnitY = viewport.Height() / windowHeight;
  const double left = viewport.left + (outputWindow.xMin - view.windowXMin) * perUnitX;
  const double top = viewport.firstLine + (outputWindow.yMax - view.windowYMin) * perUnitY;
  const PixelSize size{std::max(Round(outputWindow.Width() * perUnitX), 1),
                       std::max(Round(outputWindow.Height() * perUnitY), 1)};
  return {.size = size,
          .column = Round(view.renderRect.left - left),
          .row = Round(top - (view.renderRect.lastLine + 1))};
}

/// Runs `render` into `output`, and says how the output ended. An output that did not end
/// written leaves no file.
template <typename Render>
PictureRenderStatus RenderInto(PictureOutput& output, Render&& render) {
  const PictureRenderStatus status = [&] {
    if (!output.IsOpen()) return PictureRenderStatus::NoResources;
    if (!output.StartLiveRows(RenderSettings().edgeOptions.Has(EdgeOption::DoubleResolution))) {
      return PictureRenderStatus::NoResources;
    }
    const bool rendered = render();
    if (!rendered || output.Failed() || EngineStopFlag::IsRaised()) {
      GetRenderPasses().renderFailed = true;
      return PictureRenderStatus::Stopped;
    }
    const ImageStatus finished = output.Finish();
    if (finished == ImageStatus::Done) return PictureRenderStatus::Done;
    return finished == ImageStatus::Stopped ? PictureRenderStatus::Stopped
                                            : PictureRenderStatus::WriteFailed;
  }();
  if (status != PictureRenderStatus::Done) output.Discard();
  return status;
}

}  // namespace

std::optional<PictureRenderStatus> OpenFrameOutput(const OutputDescriptor& descriptor) {
  FrameOutputDescriptor file = FrameOutputOf(descriptor);
  switch (CheckOutputFile(file, false)) {
    case OutputFileCheck::Ok:
      if (!IsWritable(descriptor)) return PictureRenderStatus::NotWritable;
      return std::nullopt;
    case OutputFileCheck::NoSourceName:
      return PictureRenderStatus::BackgroundUnreadable;
    case OutputFileCheck::NoTargetName:
      return PictureRenderStatus::NoOutputName;
    case OutputFileCheck::SourceUnreadable:
    case OutputFileCheck::SourceNotRewritable:
      return PictureRenderStatus::BackgroundUnreadable;
    case OutputFileCheck::DiskFull:
      return PictureRenderStatus::DiskFull;
    case OutputFileCheck::TargetIsSource:
      return PictureRenderStatus::OutputIsBackground;
  }
  return PictureRenderStatus::NoResources;
}

PictureRenderStatus RenderFrameToPicture(const OutputDescriptor& descriptor) {
  const OutputDescriptor file = FileDescriptorOf(descriptor);
  if (const auto refused = OpenFrameOutput(file)) return *refused;
  if (const auto refused = CheckOutputSize(descriptor)) return *refused;
  // Wireframe draws into the views alone: it would leave the file without a row.
  if (GetViewSettings().renderType == RenderType::Wireframe) return PictureRenderStatus::NotShaded;
  EngineStopFlag::Clear();
  const OutputBackgroundSource background(descriptor);
  ClearRowCache();
  const ScopeGuard releaseRows(ClearRowCache);
  // A region's file begins at its bottom left pixel, over the region's part of the background as
  // the whole frame lays it.
  const PixelRect region = descriptor.region.value_or(PixelRect{0, 0, file.width, file.height});
  PictureOutput output(
      file, background.surface, background.live, {region.left, descriptor.height - region.bottom},
      {.size = {descriptor.width, descriptor.height}, .column = region.left, .row = region.top});
  if (!output.OpenFile()) return PictureRenderStatus::NoResources;
  RenderOutputStream stream;
  if (!SetupFrameOutput(stream, file)) {
    output.Discard();
    return PictureRenderStatus::NoResources;
  }
  output.StreamRowsTo(&stream);
  // The host hears the end of the frame, also when the frame ended early.
  const ScopeGuard endStream([&] { (void)stream.WriteRow({}, -1); });
  return RenderInto(output, [&] {
    // The frame sees the output as its whole view.
    const Viewport savedViewport = GetViewportRect();
    const ScopeGuard restoreViewport([&] {
      SetViewportRect(savedViewport);
      UpdateProjection();
    });
    SetViewportRect(Viewport::OfSize(descriptor.width, descriptor.height));
    UpdateProjection();
    const RegionOfFrame onlyTheRegion(descriptor);
    (void)RenderFrame(&output);
    return true;
  });
}

PictureRenderStatus RenderViewToPicture(const OutputDescriptor& descriptor, const View& view,
                                        bool aBuffer, ImageHandle passPicture) {
  if (const auto refused = CheckOutputSize(descriptor)) return *refused;
  NestedFrameRenderer* nested = InstalledNestedFrameRenderer();
  if (!nested) return PictureRenderStatus::NoResources;
  const OutputBackgroundSource background(descriptor);
  ClearRowCache();
  const ScopeGuard releaseRows(ClearRowCache);
  PictureOutput output(descriptor, background.surface, background.live,
                       {view.renderRect.left, view.renderRect.firstLine},
                       CutOfPass(descriptor, view));
  (void)OpenPassWriter(output, descriptor, passPicture);
  return RenderInto(output, [&] {
    return nested->RenderNestedFrame(view, aBuffer, output) == RenderResult::Done;
  });
}

}  // namespace loomcast
