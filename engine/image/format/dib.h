// Device-independent bitmaps as Windows stores them in resources and ".bmp" files: a header, a
// colour table, then the rows. A `Dib` has been checked against its data, so GDI can be handed its
// bytes without reading past them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/image/surface.h"
#include "platform/dib_stride.h"

namespace loomcast {

/// What precedes the bitmap header in a ".bmp" file.
inline constexpr size_t kBmpFileHeaderSize = 14;

enum class DibCompression : uint32_t { None = 0, RunLength8 = 1, RunLength4 = 2, BitFields = 3 };

/// The fields of a bitmap header that say where its pixels are. Decoded, but not checked.
struct DibHeader {
  /// Of the plain header; the later kinds begin like it.
  static constexpr size_t kSize = 40;

  explicit DibHeader(std::span<const uint8_t, kSize> bytes);

  uint32_t headerSize;
  int32_t width;
  int32_t height;  ///< Negative when the top row comes first.
  int bitCount;
  DibCompression compression;
  uint32_t imageSize;
  uint32_t coloursUsed;  ///< 0 stands for as many as the depth can name.
};

class Dib {
 public:
  /// Takes a bottom-up bitmap with the plain header. Nothing when it is of another kind, or
  /// claims more than `bytes` hold.
  static std::optional<Dib> Parse(std::vector<uint8_t> bytes);
  /// As `Parse`, on as much of a ".bmp" file as its own size field says.
  static std::optional<Dib> ReadFile(std::string_view fileName);

  PixelSize Size() const { return size_; }
  int BitCount() const { return bitCount_; }
  /// Empty beyond 8 bits per pixel.
  std::span<const Pixel> Colours() const;
  /// The header with its colour table or masks: a `BITMAPINFO`.
  std::span<const uint8_t> Info() const { return std::span(bytes_).first(bitsOffset_); }
  std::span<const uint8_t> Bits() const { return std::span(bytes_).subspan(bitsOffset_); }

 private:
  Dib() = default;

  std::vector<uint8_t> bytes_;
  PixelSize size_;
  int bitCount_ = 0;
  size_t bitsOffset_ = 0;
};

}  // namespace loomcast
