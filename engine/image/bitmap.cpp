// Storage and rows. Drawing, files and device-independent bitmaps have source files of their own.
#include "engine/image/bitmap.h"

#include <algorithm>
#include <utility>

#include "engine/core/memory_block.h"
#include "engine/core/stop_flag.h"
#include "engine/image/filter/scale_filter.h"
#include "engine/image/image_system.h"

namespace loomcast {

Bitmap::Bitmap(PixelSize size, const PixelFormat& format, double pixelAspect, FitMode fitMode) {
  if (Bitmap::ReallocateBitmap(size, format, pixelAspect, fitMode) == ImageStatus::Done) {
    sourceFormat_ = format.Code();
  }
}

void Bitmap::Describe(PixelSize size, const PixelFormat& format) {
  pixels_ = nullptr;
  size_ = size;
  format_ = format;
  bytesPerPixel_ = format.BytesPerPixel();
  stride_ = bytesPerPixel_ * size.width;
  SetBounds(size.ToRect());
}

ImageStatus Bitmap::ReallocateBitmap(PixelSize size, const PixelFormat& format, double pixelAspect,
                                     FitMode fitMode) {
  if (pixels_ && size == size_ && format == format_) return ImageStatus::Done;

  const auto fits = [](int side) { return side >= 0 && side <= kMaxSide; };
  if (fits(size.width) && fits(size.height)) {
    // This frees the old pixels first, so that their address space can serve again.
    Describe(size, format);
    const uint64_t bytes = uint64_t{stride_} * size.height;
    // Zeroed pages cost nothing until touched, so a file that lies about its size fails quickly.
    // Storage that a load will overwrite is worth clearing no earlier than row by row, unless it
    // is so large that clearing what a failed load left would take long.
    const bool uncleared = !clearsNewPixels_ && bytes <= kMaxUnclearedBytes;
    // Storage is a request for memory like any block's, so an injected failure reaches it, and a
    // shortage is reported as theirs is.
    if (bytes > 0 && bytes <= kMaxBytes) {
      if (!ScopedAllocationFailure::FailsNow()) {
        pixels_.reset(static_cast<uint8_t*>(uncleared ? std::malloc(bytes)
                                                      : std::calloc(size.height, stride_)));
      }
      if (!pixels_) ReportOutOfMemory();
    }
    unclearedRows_.assign(pixels_ && uncleared ? size.height : 0, true);
    if (pixels_ || bytes == 0) {
      pixelAspect_ = pixelAspect;
      fitMode_ = fitMode;
      sourceSize_ = size;
      return ImageStatus::Done;
    }
  }

  Describe({}, {});
  pixelAspect_ = 1.0;
  fitMode_ = FitMode::Letterbox;
  sourceSize_ = {};
  sourceFormat_ = {};
  return ImageStatus::OutOfMemory;
}

RowBuffer Bitmap::StoredSpan(int x, int y, int count) const {
  if (!pixels_ || y < 0 || y >= size_.height) return {};
  if (x < 0 || count <= 0 || count > size_.width - x) return {};
  return {&pixels_[y * stride_ + x * bytesPerPixel_], count * bytesPerPixel_};
}

RowBuffer Bitmap::RowAddress(int row) { return StoredSpan(0, row, size_.width); }

uint8_t* Bitmap::PixelAddress(int x, int y) {
  return pixels_ ? pixels_.get() + y * stride_ + x * bytesPerPixel_ : nullptr;
}

void Bitmap::BeginWrite(TransferMode mode, const PixelRect&) {
  writeMode_ = mode;
  writeCursor_ = mode.Has(TransferFlag::BottomUp) ? size_.height - 1 : 0;
}

ImageStatus Bitmap::WriteNextRow(RowView pixels, const PixelFormat& format) {
  WriteRow(writeCursor_, pixels, format);
  writeCursor_ += writeMode_.Has(TransferFlag::BottomUp) ? -1 : 1;
  return ImageStatus::Done;
}

void Bitmap::WriteRow(int row, RowView pixels, const PixelFormat& format) {
  (void)format_.StoreRow(StoredSpan(0, row, size_.width), pixels, format, size_.width, row);
}

void Bitmap::StoreClipped(int x, int y, int count, RowView pixels, const PixelFormat& format) {
  if (count <= 0 || x <= -count || x >= size_.width) return;
  if (x < 0) {
    pixels = pixels.subspan(std::min(format.RowBytes(-x), pixels.size()));
    count += x;
    x = 0;
  }
  count = std::min(count, size_.width - x);
  (void)format_.StoreRow(StoredSpan(x, y, count), pixels, format, count, 0);
}

void Bitmap::WriteRect(const PixelRect& rect, RowView pixels, const PixelFormat& format) {
  if (rect.Height() != 1) return;
  const RenderPass& pass = GetImageSystem().GetRenderPass();
  if (!pass.IsReflection() || format != format_) {
    StoreClipped(rect.left, rect.top, rect.Width(), pixels, format);
  } else if (TextureCache().flags.Has(TextureCacheFlag::MadeForMaterial)) {
    StoreClipped(0, pass.scanLine - pass.firstLine, rect.Width(), pixels, format);
  }
}

RowView Bitmap::ReadRow(RowBuffer buffer, int row, const PixelFormat& wanted) {
  return wanted.ConvertRow(buffer, StoredSpan(0, row, size_.width), format_, size_.width, row);
}

RowView Bitmap::ReadRect(RowBuffer buffer, const PixelRect& rect, const PixelFormat& wanted) {
  if (rect.Height() != 1) return {};
  const RenderPass& pass = GetImageSystem().GetRenderPass();
  const RowView stored = pass.IsReflection()
                             ? StoredSpan(0, pass.scanLine - pass.firstLine, rect.Width())
                             : StoredSpan(rect.left, rect.top, rect.Width());
  return wanted.ConvertRow(buffer, stored, format_, rect.Width(), 0);
}

void Bitmap::CopyFromBitmap(int column, const Bitmap& source, const PixelRect& sourceRect) {
  const int rows = std::min(sourceRect.Height(), size_.height);
  for (int row = 0; row < rows; ++row) {
    StoreClipped(column, row, sourceRect.Width(),
                 source.StoredSpan(sourceRect.left, sourceRect.top + row, sourceRect.Width()),
                 source.format_);
  }
}

ImageStatus Bitmap::Resize(PixelSize size) {
  if (!pixels_ || size.IsEmpty()) return ImageStatus::BadArguments;
  if (size == size_) return ImageStatus::Done;

  // The filter works in colour. Grey comes back from it as equal channels, of which one is the
  // level: the weighted conversion to grey would make white 251.
  const bool grey = format_.Code() == PixelCode::Grey8;
  Bitmap resized(size, grey ? PixelFormat(PixelCode::Argb32) : format_, pixelAspect_);
  if (!resized.pixels_) return ImageStatus::OutOfMemory;
  ScaleFilter filter;
  filter.SetupScaleFilter({size_, pixelAspect_}, {size, pixelAspect_}, {}, {}, FitMode::Stretch);
  filter.AddFilterInput(this);
  filter.AddFilterOutput(&resized);
  if (const ImageStatus status = filter.Run(); status != ImageStatus::Done) return status;
  if (grey) {
    const std::span<const Pixel> colours = AsPixels(std::as_const(resized).GetPixelBuffer());
    std::unique_ptr<uint8_t[], FreeStorage> levels(
        ScopedAllocationFailure::FailsNow() ? nullptr
                                            : static_cast<uint8_t*>(std::malloc(colours.size())));
    if (!levels) {
      ReportOutOfMemory();
      return ImageStatus::OutOfMemory;
    }
    std::ranges::transform(colours, levels.get(), &Pixel::green);
    resized.pixels_ = std::move(levels);
  }

  Describe(size, format_);
  pixels_ = std::move(resized.pixels_);
  fitMode_ = FitMode::Letterbox;
  sourceSize_ = size;
  return ImageStatus::Done;
}

}  // namespace loomcast
