// The tags of a TIFF file's first image.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/image/format/image_stream.h"

namespace loomcast {

enum class TiffTag : uint16_t {
  NewSubfileType = 254,
  ImageWidth = 256,
  ImageLength = 257,
  BitsPerSample = 258,
  Compression = 259,
  PhotometricInterpretation = 262,
  FillOrder = 266,
  StripOffsets = 273,
  SamplesPerPixel = 277,
  RowsPerStrip = 278,
  StripByteCounts = 279,
  XResolution = 282,
  YResolution = 283,
  PlanarConfiguration = 284,
  ResolutionUnit = 296,
  Predictor = 317,
  ColorMap = 320,
  ExtraSamples = 338,
};

enum class TiffFieldType : uint16_t { Byte = 1, Short = 3, Long = 4, Rational = 5 };

struct TiffTagEntry {
  TiffTag tag;
  TiffFieldType type;
  uint32_t count;
  /// The file offset of the first value, which is inside the entry when all fit in four bytes.
  int64_t valuePosition;
};

/// Reads tags in the file's byte order. A value that is missing, unreadable or no integer reads as
/// 0 and sets `HasBadTag`, so that a caller can read many and check once.
class TiffDirectory {
 public:
  /// Nothing when the file has no TIFF header. The stream must outlive the directory.
  static std::optional<TiffDirectory> Read(ImageStream& stream);

  const TiffTagEntry* FindTag(TiffTag tag) const;
  uint32_t ReadValue(const TiffTagEntry& entry, uint32_t index = 0);
  uint32_t Required(TiffTag tag);
  uint32_t Optional(TiffTag tag, uint32_t whenMissing);
  bool HasBadTag() const { return hasBadTag_; }

 private:
  TiffDirectory(ImageStream& stream, bool bigEndian) : stream_(&stream), bigEndian_(bigEndian) {}

  /// The next number of 1, 2 or 4 bytes.
  uint32_t ReadNumber(size_t size);

  ImageStream* stream_;
  bool bigEndian_;
  bool hasBadTag_ = false;
  std::vector<TiffTagEntry> entries_;
};

}  // namespace loomcast
