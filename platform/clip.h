// Decoding of AVI clips. On Windows this is Video for Windows, with whatever decompressors are
// installed; elsewhere only uncompressed clips open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/dib_stride.h"

namespace loomcast {

struct ClipInfo {
  int width = 0;
  int height = 0;
  /// Frames per second are `rate / scale`. Either may be 0.
  uint32_t rate = 0;
  uint32_t scale = 0;
  bool hasVideo = false;
  int frameCount = 0;
  /// Of decoded frames: 8 for an 8-bit clip, 24 for any other.
  int bitsPerPixel = 24;
  /// Of an 8-bit clip: at most 256 colours of the four bytes blue, green, red, unused.
  std::vector<uint8_t> colourTable;

  /// The bytes from one decoded row to the next.
  size_t Stride() const { return static_cast<size_t>(DibStride(width, bitsPerPixel)); }
};

class Clip {
 public:
  /// Video that is empty, or larger than this either way, does not open.
  static constexpr int kMaxSide = 16384;

  /// Null when the file is no clip that can be opened here.
  static std::unique_ptr<Clip> Open(std::string_view path);
  virtual ~Clip() = default;

  const ClipInfo& Info() const { return info_; }

  /// The rows of frame 0 to `frameCount - 1`, bottom row first, valid until the next call. Empty
  /// when the frame cannot be decoded.
  virtual std::span<const uint8_t> DecodeFrame(int frame) = 0;

 protected:
  /// The fields of a bitmap header that matter here.
  struct VideoFormat {
    int32_t width = 0;
    int32_t height = 0;  ///< Negative when the top row comes first.
    int bitCount = 0;
    bool isCompressed = false;
    uint32_t coloursUsed = 0;
    /// Whatever follows the header in the stream's format block.
    std::span<const uint8_t> colourBytes;
  };

  /// Completes `info_`, whose size so far is the file header's, from the video stream's format.
  /// False when the size is unusable.
  bool AdoptVideoFormat(const VideoFormat& format);

  /// The bytes of a stored frame when frames are plain bitmaps of 8, 16, 24 or 32 bits; else 0.
  size_t PlainFrameSize() const;
  /// `stored` holds at least `PlainFrameSize` bytes.
  std::span<const uint8_t> DecodePlainFrame(std::span<const uint8_t> stored);

  ClipInfo info_;

 private:
  int plainBitCount_ = 0;
  bool topDown_ = false;
  std::vector<uint8_t> decoded_;
};

}  // namespace loomcast
