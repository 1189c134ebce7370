// AVI clips: as a sequence of frames for the media sources, and as a picture file that shows the
// first frame.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/image/bitmap.h"
#include "engine/image/image_file.h"
#include "platform/clip.h"

namespace loomcast {

struct AviInfo {
  PixelSize size{};
  int frameCount = 0;
  /// Rounded down; 0 when the clip states no usable rate.
  int framesPerSecond = 0;
  /// `Indexed8` with the clip's palette for an 8-bit clip, otherwise `Argb32`.
  PixelFormat format{};
};

/// An open clip; destroying the descriptor closes it.
struct AviFileDescriptor {
  AviInfo info;
  std::unique_ptr<Clip> clip;
};

/// Nothing when the file is no clip that can be opened. A clip without video counts 15 frames.
std::optional<AviInfo> ProbeAviFile(std::string_view fileName);

/// Null when the file is no clip that can be opened.
std::unique_ptr<AviFileDescriptor> OpenAviFile(std::string_view fileName);

/// Decodes a frame, its number clamped to the clip, into `target`, which takes the clip's size and
/// format. A frame that cannot be decoded leaves the target as it was.
[[nodiscard]] bool ReadAviFrame(AviFileDescriptor& descriptor, int frame, Bitmap& target);

class AviImageFile final : public ImageFile {
 public:
  explicit AviImageFile(std::string_view fileName) : ImageFile(fileName, TransferFlag::BottomUp) {}

  PixelSize GetSize() const override { return size_; }
  ImageStatus Close() override;
  ImageStatus ReadInfo(ImageFileInfo& info) override;
  ImageStatus ReadRows(int firstRow, int count, RowBuffer buffer,
                       const PixelFormat& format) override;

  ImageStatus CreateForWrite(const ImageFileInfo&, SaveFlags, int) override {
    return ImageStatus::NotSupported;
  }
  ImageStatus WriteHeader() override { return ImageStatus::NotSupported; }
  ImageStatus WriteRows(int, int, RowView, const PixelFormat&) override {
    return ImageStatus::NotSupported;
  }

 private:
  /// Judges by the name alone; the clip is opened when it is first read.
  ImageStatus OpenFile(OpenMode mode, FileSharing sharing) override;
  bool LoadFirstFrame();

  bool isOpen_ = false;
  PixelSize size_;
  std::unique_ptr<Bitmap> frame_;
};

}  // namespace loomcast
