// The Lempel-Ziv-Welch codecs of TIFF and GIF files. The two are one algorithm in two dialects:
// TIFF packs codes from the top bit down and widens them one code early; GIF packs them from the
// bottom bit up, in sub-blocks of at most 255 bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "engine/image/format/image_codec.h"

namespace loomcast {

/// What sets the two dialects apart.
struct LzwDialect {
  /// TIFF packs codes from the top bit down, GIF from the bottom bit up.
  bool topBitFirst;
  /// TIFF widens its codes one entry before it must.
  unsigned earlyChange;
  /// GIF data begins with the literals' width, comes in sub-blocks of at most 255 bytes, and ends
  /// with an empty one.
  bool inSubBlocks;
};

inline constexpr LzwDialect kTiffLzw = {
    .topBitFirst = true, .earlyChange = 1, .inSubBlocks = false};
inline constexpr LzwDialect kGifLzw = {.topBitFirst = false, .earlyChange = 0, .inSubBlocks = true};

template <LzwDialect>
class LzwDecoder;
template <LzwDialect>
class LzwEncoder;

/// Each of `Encode`'s runs of `rowsPerStream` rows makes one whole stream of codes, from clear code
/// to end code; `Decode` reads on in the stream that `Reset` began.
template <LzwDialect kDialect>
class LzwCodec final : public ImageCodec {
 public:
  explicit LzwCodec(int rowsPerStream = 1);
  ~LzwCodec() override;

  void Encode(std::span<const uint8_t> row, ImageStream& stream) override;
  bool Decode(ImageStream& stream, std::span<uint8_t> row) override;
  void Reset() override;
  int64_t MaxDecodedBytes(int64_t storedBytes) const override;
  bool IsCompressed() const override { return true; }

 private:
  int rowsPerStream_;
  int rowsLeft_;
  bool decoderStarted_ = false;
  // Made on first use: a file is either read or written, and the tables are large.
  std::unique_ptr<LzwDecoder<kDialect>> decoder_;
  std::unique_ptr<LzwEncoder<kDialect>> encoder_;
};

/// A TIFF strip, written by one `Encode`.
using TiffLzwCodec = LzwCodec<kTiffLzw>;
/// The data of one GIF image, from its minimum-code-size byte to its block terminator, written by
/// one `Encode` for each of the image's rows.
using GifLzwCodec = LzwCodec<kGifLzw>;

/// Whether GIF data whose literals are this many bits wide can be read: its codes must fit 12 bits.
bool IsReadableGifLiteralWidth(unsigned bits);

}  // namespace loomcast
