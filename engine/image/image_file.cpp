/*
 * Makes the file object for a picture format, finds the format of a file and keeps the row cursor
 * for writing row by row. Probing checks for PNG first and then opens the file with one built-in
 * class after another. `CreateImageFile` prefers the external filters for formats routed to them
 * and otherwise uses the built-in classes. `BeginWrite` must come before `WriteNextRow`, which
 * relies on the cursor, width and mode it sets.
 */
#include "engine/image/image_file.h"

#include "engine/core/file_path.h"
#include "engine/image/format/avi.h"
#include "engine/image/format/bmp.h"
#include "engine/image/format/gif.h"
#include "engine/image/format/jpeg.h"
#include "engine/image/format/pcx.h"
#include "engine/image/format/tga.h"
#include "engine/image/format/tiff.h"
#include "engine/image/image_system.h"
#include "platform/code_page.h"

namespace loomcast {
namespace {

/// The types that stand for no file at all: every operation gives the same answer.
class StubImageFile final : public ImageFile {
 public:
  StubImageFile(std::string_view fileName, ImageStatus answer, ImageStatus closeAnswer,
                TransferMode mode = {})
      : ImageFile(fileName, mode), answer_(answer), closeAnswer_(closeAnswer) {}

  PixelSize GetSize() const override { return {}; }
  ImageStatus OpenFile(OpenMode, FileSharing) override { return answer_; }
  ImageStatus Close() override { return closeAnswer_; }
  ImageStatus ReadInfo(ImageFileInfo& info) override {
    // The caller gets an empty picture with an aspect of 1 even when the answer is a refusal.
    info = {};
    return answer_;
  }
  ImageStatus ReadRows(int, int, RowBuffer, const PixelFormat&) override { return answer_; }
  ImageStatus CreateForWrite(const ImageFileInfo&, SaveFlags, int) override { return answer_; }
  ImageStatus WriteHeader() override { return answer_; }
  ImageStatus WriteRows(int, int, RowView, const PixelFormat&) override { return answer_; }

 private:
  ImageStatus answer_;
  // Kept apart from `answer_` because `NameOnly` refuses every transfer and yet closes with
  // `Done`.
  ImageStatus closeAnswer_;
};

std::unique_ptr<ImageFile> CreateBuiltInFile(ImageFileTypeCode code, std::string_view fileName) {
  using enum ImageStatus;
  switch (code) {
    case ImageFileTypeCode::Tga:
      return std::make_unique<TgaImageFile>(fileName);
    case ImageFileTypeCode::Tiff:
      return std::make_unique<TiffImageFile>(fileName);
    case ImageFileTypeCode::Pcx:
      return std::make_unique<PcxImageFile>(fileName);
    case ImageFileTypeCode::Bmp:
      return std::make_unique<BmpImageFile>(fileName);
    case ImageFileTypeCode::Gif:
      return std::make_unique<GifImageFile>(fileName);
    case ImageFileTypeCode::Jpeg:
      return std::make_unique<JpegImageFile>(fileName);
    case ImageFileTypeCode::Avi:
      return std::make_unique<AviImageFile>(fileName);
    case ImageFileTypeCode::Discard:
      return std::make_unique<StubImageFile>(fileName, Done, Done);
    case ImageFileTypeCode::Unsupported:
      return std::make_unique<StubImageFile>(fileName, NotSupported, NotSupported);
    case ImageFileTypeCode::NameOnly:
      return std::make_unique<StubImageFile>(fileName, NotSupported, Done, TransferFlag::BottomUp);
    default:
      return nullptr;
  }
}

}  // namespace

void ImageFile::BeginWrite(TransferMode mode, const PixelRect& rect) {
  mode_ = mode;
  rowWidth_ = rect.right - rect.left;
  // Rows count from the top of the rectangle, not of the picture: for top 10 and bottom 110, a
  // bottom-up write starts at row 99 and steps down to 0.
  rowCursor_ = mode.Has(TransferFlag::BottomUp) ? rect.bottom - rect.top - 1 : 0;
}

ImageStatus ImageFile::WriteNextRow(RowView pixels, const PixelFormat& format) {
  WriteRect({0, rowCursor_, rowWidth_, rowCursor_ + 1}, pixels, format);
  rowCursor_ += mode_.Has(TransferFlag::BottomUp) ? -1 : 1;
  return ImageStatus::Done;
}

// The bits do not follow the type codes, so they cannot be had by shifting: `Jpeg` is type 7 but
// bit 0x04, `Pcx` is type 3 but bit 0x20.
uint32_t FilterFormatBit(ImageFileTypeCode code) {
  switch (code) {
    case ImageFileTypeCode::Tga:
      return 0x01;
    case ImageFileTypeCode::Tiff:
      return 0x02;
    case ImageFileTypeCode::Jpeg:
      return 0x04;
    case ImageFileTypeCode::Gif:
      return 0x08;
    case ImageFileTypeCode::Bmp:
      return 0x10;
    case ImageFileTypeCode::Pcx:
      return 0x20;
    case ImageFileTypeCode::Png:
      return 0x40;
    default:
      return 0;
  }
}

bool ProbePngFile(std::string_view fileName) {
  if (EqualsIgnoringCase(FilePath::From(fileName).extension, "png")) return true;
  ImageStream stream;
  // The letters start at the second byte of a PNG file, so one byte is read before them.
  return stream.Open(fileName, OpenMode::Read, FileSharing::Read) && stream.ReadByte() &&
         stream.ReadsAs("PNG");
}

ImageFileType ProbeImageFile(std::string_view fileName) {
  using enum ImageFileTypeCode;
  // This must come before the loop: `CreateBuiltInFile` gives null for PNG, and the loop uses its
  // result unchecked.
  if (ProbePngFile(fileName)) return {Png};
  // The order matters: `Tga` takes what the others refuse, so a format placed after it would not
  // be found.
  for (const ImageFileTypeCode code : {Tiff, Bmp, Gif, Pcx, Jpeg, Avi, Tga}) {
    if (CreateBuiltInFile(code, fileName)->Open(OpenMode::Read) == ImageStatus::Done) return {code};
  }
  return {};
}

std::unique_ptr<ImageFile> CreateImageFile(const ImageFileType& type, std::string_view fileName) {
  const ImageSystem& system = GetImageSystem();
  FilterFileFactory* const filters = system.GetFilterFileFactory();
  // Without a factory, or for a format that is not routed to it, the built-in classes decide. They
  // have none for PNG, so the result is then null.
  if (filters && system.TestFilterFormats(FilterFormatBit(type.code)) != 0) {
    return filters->CreateFilterImageFile(fileName, type.code);
  }
  return CreateBuiltInFile(type.code, fileName);
}

// The object is made without a file name, only to be asked. The stubs keep the base class's
// `CanStore`, so even `Discard`, which takes any rows, gives false here.
bool CanWriteImageFile(const ImageFileType& type, PixelCode code) {
  const std::unique_ptr<ImageFile> file = CreateImageFile(type, {});
  return file && file->CanStore(code);
}

}  // namespace loomcast
