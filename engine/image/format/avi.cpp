/*
 * Opens AVI clips, decodes their frames into bitmaps, and lets a clip's first frame be read like a
 * still picture. `OpenAviFile` pairs the open clip with a description of it, and `ReadAviFrame`
 * needs both. `AviImageFile::OpenFile` looks only at the file name; the first `ReadInfo` or
 * `ReadRows` decodes the frame through `LoadFirstFrame`, which keeps it until `Close`.
 */
#include "engine/image/format/avi.h"

#include <algorithm>
#include <utility>

#include "engine/core/numeric.h"
#include "platform/code_page.h"

namespace loomcast {
namespace {

constexpr int kFramesWithoutVideo = 15;

AviInfo Describe(const ClipInfo& clip) {
  // A `scale` of 0 would divide by zero, so such a clip reports 0 frames per second.
  AviInfo info{.size = {clip.width, clip.height},
               .frameCount = clip.hasVideo ? clip.frameCount : kFramesWithoutVideo,
               .framesPerSecond = clip.scale == 0 ? 0 : Saturate<int>(clip.rate / clip.scale),
               .format = PixelCode::Argb32};
  // Indexed pixels mean nothing without their colour table, so the palette travels with the
  // format. Clips of other depths are described as `Argb32`, whatever they store.
  if (clip.bitsPerPixel == 8) {
    info.format = {PixelCode::Indexed8, std::make_shared<Palette>(AsPixels(clip.colourTable))};
  }
  return info;
}

}  // namespace

// The clip is closed again on return; the caller gets a copy of the description.
std::optional<AviInfo> ProbeAviFile(std::string_view fileName) {
  const std::unique_ptr<AviFileDescriptor> descriptor = OpenAviFile(fileName);
  if (!descriptor) return std::nullopt;
  return descriptor->info;
}

std::unique_ptr<AviFileDescriptor> OpenAviFile(std::string_view fileName) {
  std::unique_ptr<Clip> clip = Clip::Open(fileName);
  if (!clip) return nullptr;
  auto descriptor = std::make_unique<AviFileDescriptor>();
  // Describe the clip before moving it, as `clip` is null afterwards.
  descriptor->info = Describe(clip->Info());
  descriptor->clip = std::move(clip);
  return descriptor;
}

bool ReadAviFrame(AviFileDescriptor& descriptor, int frame, Bitmap& target) {
  const AviInfo& info = descriptor.info;
  const ClipInfo& clip = descriptor.clip->Info();
  // Out-of-range frames are clamped: in a clip of 40, frame 100 reads 39 and -3 reads 0. Taking
  // the maximum last also turns the -1 of a clip with no frames into 0.
  const RowView rows =
      descriptor.clip->DecodeFrame(std::max(std::min(frame, info.frameCount - 1), 0));
  // This is the layout of the decoded rows, which follows the clip's own depth; `info.format` is
  // what the target receives.
  const DepthPixelFormat format(clip.bitsPerPixel, info.format.GetFormatPalette());
  return !rows.empty() && target.LoadFromDibBits(rows, info.size, format, clip.Stride());
}

// Success says nothing about whether the file exists or can be decoded. The extension counts from
// the last dot in any case, so "a.b.AVI" passes and "avi" does not.
ImageStatus AviImageFile::OpenFile(OpenMode /*mode*/, FileSharing /*sharing*/) {
  Close();
  const std::string_view name = GetImageFileName();
  const size_t dot = FindLastOf(name, ".");
  isOpen_ = dot != std::string_view::npos && EqualsIgnoringCase(name.substr(dot + 1), "avi");
  return isOpen_ ? ImageStatus::Done : ImageStatus::CannotOpen;
}

ImageStatus AviImageFile::Close() {
  isOpen_ = false;
  frame_.reset();
  return ImageStatus::Done;
}

// The members are set only once decoding has succeeded, so after a failure the next call tries
// again.
bool AviImageFile::LoadFirstFrame() {
  if (frame_) return true;
  if (!isOpen_) return false;
  const std::unique_ptr<AviFileDescriptor> descriptor = OpenAviFile(GetImageFileName());
  auto frame = std::make_unique<Bitmap>();
  if (!descriptor || !ReadAviFrame(*descriptor, 0, *frame)) return false;
  size_ = frame->GetSize();
  frame_ = std::move(frame);
  return true;
}

ImageStatus AviImageFile::ReadInfo(ImageFileInfo& info) {
  // Only a decoded frame shows that the clip has the picture that its header claims.
  if (!LoadFirstFrame()) return ImageStatus::CannotOpen;
  const PixelFormat format = frame_->GetPixelFormat();
  info = {size_, {format.Code(), format.GetFormatPalette()}};
  return ImageStatus::Done;
}

ImageStatus AviImageFile::ReadRows(int firstRow, int count, RowBuffer buffer,
                                   const PixelFormat& format) {
  if (!LoadFirstFrame()) return ImageStatus::CannotOpen;
  const size_t rowBytes = format.RowBytes(size_.width);
  // Subtracting and dividing avoid the overflow that `firstRow + count` or `count * rowBytes`
  // could cause. With 100 rows, starting at 60 allows 40 rows, so a count of 41 is refused.
  if (firstRow < 0 || count < 0 || count > size_.height - firstRow ||
      static_cast<size_t>(count) > buffer.size() / rowBytes) {
    return ImageStatus::BadArguments;
  }
  // Rows are packed `rowBytes` apart. If one cannot be stored in the wanted format, the rows
  // before it have already been written.
  for (int row = firstRow; row < firstRow + count; ++row, buffer = buffer.subspan(rowBytes)) {
    if (!format.StoreRow(buffer, frame_->RowAddress(row), frame_->GetPixelFormat(), size_.width,
                         row)) {
      return ImageStatus::NotSupported;
    }
  }
  return ImageStatus::Done;
}

}  // namespace loomcast
