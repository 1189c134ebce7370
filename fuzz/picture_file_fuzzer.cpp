// Probes any bytes as a picture file, and loads them. A load that succeeds must have set every
// pixel, whatever the order in which the rows are asked for.

#include <algorithm>
#include <cstdlib>

#include "engine/image/bitmap.h"
#include "engine/image/image_file.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

/// Honest files of a few kilobytes can hold more, but would only slow the search down.
constexpr int64_t kMaxPixels = 1 << 20;

void Require(bool condition) {
  if (!condition) std::abort();
}

/// A new bitmap is all zeros, so a pixel that was never set shows against a buffer of ones.
void CheckRows(Bitmap& bitmap) {
  ImageFile& file = *bitmap.GetSourceFile();
  ImageFileInfo info;
  Require(file.Open(OpenMode::Read) == ImageStatus::Done);
  Require(file.ReadInfo(info) == ImageStatus::Done);
  const auto check = [&](int row) {
    std::vector<uint8_t> pixels(bitmap.Stride(), 0xFF);
    Require(file.ReadRows(file.StoredRowIndex(row), 1, pixels, bitmap.GetPixelFormat()) ==
            ImageStatus::Done);
    Require(std::ranges::equal(pixels, bitmap.RowAddress(row)));
  };

  const int height = info.size.height;
  const TransferMode mode = file.GetImageFileMode();
  for (int i = 0; i < height; ++i) {
    const int plainRow = mode.Has(TransferFlag::BottomUp) ? height - 1 - i : i;
    check(mode.Has(TransferFlag::Interlaced) ? file.NextRowIndex() : plainRow);
  }
  for (const int row : {height / 2, 0, height - 1}) check(row);
}

void LoadPictureFile(std::span<const uint8_t> bytes) {
  static const TempFolder folder;
  Bitmap bitmap(folder.Write("picture", bytes));
  if (bitmap.ReadSourceFileInfo() != ImageStatus::Done) return;

  // No format packs more than 8 bilevel pixels into each byte that LZW can make of the file.
  const int64_t pixels = int64_t{bitmap.SourceSize().width} * bitmap.SourceSize().height;
  Require(pixels > 0 && pixels <= std::ssize(bytes) * 8 * 2731);
  if (pixels <= kMaxPixels && bitmap.LoadFromSourceFile() == ImageStatus::Done) CheckRows(bitmap);
}

}  // namespace
}  // namespace loomcast

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  loomcast::LoadPictureFile({data, size});
  return 0;
}
