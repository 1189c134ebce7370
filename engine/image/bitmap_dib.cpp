// Exchange with device-independent bitmaps: an info header, a colour table, rows bottom-up.
#include <algorithm>
#include <new>

#include "engine/core/byte_order.h"
#include "engine/image/bitmap.h"
#include "engine/image/format/dib.h"

namespace loomcast {
namespace {

/// The fields left at 0 say: no compression, no resolution, all colours important.
void StoreInfoHeader(uint8_t* header, PixelSize size, int depth, size_t imageBytes, int colours) {
  StoreLittle<uint32_t>(header, DibHeader::kSize);
  StoreLittle<int32_t>(header + 4, size.width);
  // A positive height is what declares the rows bottom-up.
  StoreLittle<int32_t>(header + 8, size.height);
  StoreLittle<uint16_t>(header + 12, 1);  // planes
  StoreLittle<uint16_t>(header + 14, static_cast<uint16_t>(depth));
  StoreLittle<uint32_t>(header + 20, static_cast<uint32_t>(imageBytes));
  StoreLittle<int32_t>(header + 32, colours);
}

}  // namespace

std::optional<std::vector<uint8_t>> Bitmap::BuildDib(const DepthPixelFormat& format) const {
  if (format_.Code() != PixelCode::Argb32 || format.Code() == PixelCode::None) return std::nullopt;

  const int depth = format.GetFormatDepth();
  const int colours = depth == 8 && format.ColourTable() ? format.ColourTable()->Count() : 0;
  const auto bytesPerRow = static_cast<size_t>(DibStride(size_.width, depth));
  const size_t rowsOffset = DibHeader::kSize + colours * sizeof(Pixel);
  std::vector<uint8_t> dib;
  try {
    // Resizing zeroes the new bytes, which the info header relies on for the fields it does not
    // store.
    dib.resize(rowsOffset + bytesPerRow * size_.height);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }

  StoreInfoHeader(dib.data(), size_, depth, dib.size() - rowsOffset, colours);
  // With no colour table `colours` is 0, so nothing is copied and the rows follow the header
  // directly.
  std::ranges::copy(AsRowView(std::span(format.EffectivePalette().Entries()).first(colours)),
                    dib.begin() + DibHeader::kSize);
  for (int stored = 0; stored < size_.height; ++stored) {
    // For a height of 3, stored rows 0, 1 and 2 come from bitmap rows 2, 1 and 0.
    const int row = size_.height - 1 - stored;
    const RowBuffer target = std::span(dib).subspan(rowsOffset + stored * bytesPerRow, bytesPerRow);
    if (!format.ConvertRowToDib(target, StoredSpan(0, row, size_.width), format_, size_.width,
                                row)) {
      return std::nullopt;
    }
  }
  return dib;
}

bool Bitmap::LoadFromDibBits(RowView bits, PixelSize size, const DepthPixelFormat& format,
                             size_t bytesPerRow, DibField field) {
  if (format.Code() == PixelCode::None || size.IsEmpty()) return false;
  if (size.width > kMaxSide || size.height > kMaxSide) return false;
  const size_t usedBytes = size.width * (format.GetFormatDepth() / 8);
  // Dividing below avoids a product that could overflow. With 9 used bytes, 12 per row and 2 rows,
  // 21 bytes pass, as (21 - 9) / 12 is 1, while 20 give 0 and fail.
  if (bytesPerRow == 0) bytesPerRow = usedBytes;
  // The last row may lack its padding.
  if (bytesPerRow < usedBytes || bits.size() < usedBytes ||
      (bits.size() - usedBytes) / bytesPerRow < static_cast<size_t>(size.height - 1)) {
    return false;
  }

  const bool indexed = format.Code() == PixelCode::Indexed8;
  const int rowStep = field == DibField::WholeFrame ? 1 : 2;
  // An unchanged size and format keep the pixels, so loading the second field leaves the rows of
  // the first in place. The doubled height must also stay within `kMaxSide`: a field of 32768 rows
  // would need 65536 and fails here, which empties the bitmap.
  if (ReallocateBitmap({size.width, size.height * rowStep},
                       indexed ? PixelFormat(format) : PixelCode::Argb32) != ImageStatus::Done) {
    return false;
  }

  // Fields of 3 rows fill a bitmap of 6: `OddRows` goes to rows 5, 3, 1 and `EvenRows` to 4, 2, 0.
  const int lastRow = size_.height - (field == DibField::EvenRows ? 2 : 1);
  for (int stored = 0; stored < size.height; ++stored) {
    const RowView source = bits.subspan(stored * bytesPerRow, usedBytes);
    const RowBuffer target = StoredSpan(0, lastRow - stored * rowStep, size.width);
    const bool done = indexed ? format_.StoreRow(target, source, format, size.width, 0)
                              : format.ConvertRowFromDib(AsMutablePixels(target), source);
    // By now the old picture may be gone, and the rows stored so far remain.
    if (!done) return false;
  }
  return true;
}

}  // namespace loomcast
