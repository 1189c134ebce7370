// The Lempel-Ziv-Welch codecs of TIFF and GIF files. The two are one algorithm in two dialects:
// TIFF packs codes from the top bit down and widens them one code early; GIF packs them from the
// bottom bit up, in sub-blocks of at most 255 bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "engine/image/format/image_codec.h"

namespace loomcast {

enum class LzwDialect { Tiff, Gif };

template <LzwDialect>
class LzwDecoder;
template <LzwDialect>
class LzwEncoder;

/// Every `Encode` writes one whole strip; `Decode` reads on in the strip that `Reset` began.
class TiffLzwCodec final : public ImageCodec {
 public:
  TiffLzwCodec();
  ~TiffLzwCodec() override;

  void Encode(std::span<const uint8_t> row, ImageStream& stream) override;
  bool Decode(ImageStream& stream, std::span<uint8_t> row) override;
  void Reset() override;
  int64_t MaxDecodedBytes(int64_t storedBytes) const override;
  bool IsCompressed() const override { return true; }

 private:
  // Made on first use: a file is either read or written, and the tables are large.
  std::unique_ptr<LzwDecoder<LzwDialect::Tiff>> decoder_;
  std::unique_ptr<LzwEncoder<LzwDialect::Tiff>> encoder_;
};

/// The data of one GIF image, from its minimum-code-size byte to its block terminator. The encoder
/// ends the data after `rowCount` rows.
class GifLzwCodec final : public ImageCodec {
 public:
  explicit GifLzwCodec(int rowCount);
  ~GifLzwCodec() override;

  void Encode(std::span<const uint8_t> row, ImageStream& stream) override;
  bool Decode(ImageStream& stream, std::span<uint8_t> row) override;
  void Reset() override;
  int64_t MaxDecodedBytes(int64_t storedBytes) const override;
  bool IsCompressed() const override { return true; }

 private:
  int rowsLeft_;
  std::unique_ptr<LzwDecoder<LzwDialect::Gif>> decoder_;
  std::unique_ptr<LzwEncoder<LzwDialect::Gif>> encoder_;
};

}  // namespace loomcast
