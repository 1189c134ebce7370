// The run-length codecs of TGA and PCX files.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/image/format/image_codec.h"

namespace loomcast {

/// TGA packets: a count byte, then one pixel to repeat or that many literal pixels. Packets that
/// are read may span rows; packets that are written never do.
class PixelRleCodec final : public ImageCodec {
 public:
  /// `bytesPerPixel` is 1 to 4.
  explicit PixelRleCodec(int bytesPerPixel) : bytesPerPixel_(static_cast<size_t>(bytesPerPixel)) {}

  void Encode(std::span<const uint8_t> row, ImageStream& stream) override;
  bool Decode(ImageStream& stream, std::span<uint8_t> row) override;
  void Reset() override { pixelsLeft_ = 0; }
  int64_t MaxDecodedBytes(int64_t storedBytes) const override;
  bool IsCompressed() const override { return true; }

 private:
  template <size_t kPixelSize>
  bool DecodePixels(ImageStream& stream, std::span<uint8_t> row);

  size_t bytesPerPixel_;
  size_t pixelsLeft_ = 0;  ///< Of the open packet.
  bool isRun_ = false;
  std::array<uint8_t, 4> runPixel_{};
};

/// PCX packets: a byte with its two top bits set counts repeats of the next byte; any other byte
/// stands for itself. A row is the lines of all planes, one after the other.
class PcxRleCodec final : public ImageCodec {
 public:
  void Encode(std::span<const uint8_t> row, ImageStream& stream) override;
  bool Decode(ImageStream& stream, std::span<uint8_t> row) override;
  void Reset() override { repeatsLeft_ = 0; }
  int64_t MaxDecodedBytes(int64_t storedBytes) const override;
  bool IsCompressed() const override { return true; }

 private:
  size_t repeatsLeft_ = 0;
  uint8_t value_ = 0;
};

}  // namespace loomcast
