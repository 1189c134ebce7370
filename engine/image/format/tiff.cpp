#include "engine/image/format/tiff.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>

#include "engine/core/byte_order.h"
#include "engine/core/four_words.h"
#include "engine/image/format/lzw.h"
#include "engine/image/format/tiff_directory.h"

namespace loomcast {
namespace {

constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kMaxSamples = 12;
constexpr uint32_t kChunky = 1;  // Planar configurations.
constexpr uint32_t kPlanar = 2;
constexpr uint32_t kTopBitFirst = 1;  // The usual fill order.
/// Room after a stored row, into which unpacking loads.
constexpr size_t kStoredSpare = 2;

// Reading the tags. A step that finds content we do not take answers false or null.

SharedPalette ReadColourMap(TiffDirectory& tags) {
  const TiffTagEntry* map = tags.FindTag(TiffTag::ColorMap);
  if (!map || map->type != TiffFieldType::Short || map->count / 3 > Palette::kMaxEntries) {
    return nullptr;
  }
  std::vector<Pixel> colours(map->count / 3);
  uint32_t index = 0;
  for (const auto channel : {&Pixel::red, &Pixel::green, &Pixel::blue}) {
    for (Pixel& colour : colours) {
      colour.*channel = static_cast<uint8_t>(tags.ReadValue(*map, index++) >> 8);
    }
  }
  return std::make_shared<Palette>(colours);
}

/// The bits that all samples have; 0 when they differ.
uint32_t ReadBitsPerSample(TiffDirectory& tags, uint32_t samples) {
  const TiffTagEntry* entry = tags.FindTag(TiffTag::BitsPerSample);
  if (!entry) return 1;
  if (entry->count != 1 && entry->count != samples) return 0;
  const uint32_t bits = tags.ReadValue(*entry);
  for (uint32_t i = 1; i < entry->count; ++i) {
    if (tags.ReadValue(*entry, i) != bits) return 0;
  }
  return bits;
}

bool ReadSampleLayout(TiffDirectory& tags, TiffInfo& tiff, FilePixelFormat& format) {
  const uint32_t samples = tags.Optional(TiffTag::SamplesPerPixel, 1);
  if (samples == 0 || samples > kMaxSamples) return false;
  const uint32_t bits = ReadBitsPerSample(tags, samples);
  const uint32_t planar = tags.Optional(TiffTag::PlanarConfiguration, kChunky);
  tiff.photometric = static_cast<TiffPhotometric>(
      tags.Optional(TiffTag::PhotometricInterpretation, samples > 2 ? 2 : 1));
  tiff.samples = planar == kChunky ? samples : 1;  // Of separate planes we read the first.
  tiff.bilevel = bits == 1;
  if (planar != kChunky && planar != kPlanar) return false;

  switch (tiff.photometric) {
    case TiffPhotometric::WhiteIsZero:
    case TiffPhotometric::BlackIsZero:
      format = PixelCode::Grey8;
      return bits == 8 || (bits == 1 && samples == 1);
    case TiffPhotometric::Rgb:
      format = samples == 3 ? PixelCode::Rgb32 : PixelCode::Argb32;
      tiff.associatedAlpha =
          samples > 3 && tags.Optional(TiffTag::ExtraSamples, 0) ==
                             static_cast<uint32_t>(TiffExtraSample::AssociatedAlpha);
      return bits == 8 && tiff.samples >= 3;
    case TiffPhotometric::Palette: {
      const SharedPalette palette = ReadColourMap(tags);
      format = {PixelCode::Indexed8, palette};
      return bits == 8 && palette;
    }
  }
  return false;
}

bool ReadCoding(TiffDirectory& tags, TiffInfo& tiff) {
  tiff.compression = static_cast<TiffCompression>(tags.Optional(TiffTag::Compression, 1));
  tiff.predictor = static_cast<TiffPredictor>(tags.Optional(TiffTag::Predictor, 1));
  return (tiff.compression == TiffCompression::None || tiff.compression == TiffCompression::Lzw) &&
         (tiff.predictor == TiffPredictor::None ||
          (tiff.predictor == TiffPredictor::Differences && !tiff.bilevel)) &&
         tags.Optional(TiffTag::FillOrder, kTopBitFirst) == kTopBitFirst;
}

bool ReadSize(TiffDirectory& tags, PixelSize& size) {
  const uint32_t width = tags.Required(TiffTag::ImageWidth);
  const uint32_t height = tags.Required(TiffTag::ImageLength);
  if (std::max(width, height) > RowImageFile::kMaxSide) return false;
  size = {static_cast<int>(width), static_cast<int>(height)};
  return !size.IsEmpty();
}

bool ReadStrips(TiffDirectory& tags, uint32_t height, TiffInfo& tiff) {
  // Writers say "all rows" as the height, as the largest number there is, or as 0.
  uint32_t rowsPerStrip = tags.Optional(TiffTag::RowsPerStrip, height);
  if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
  tiff.rowsPerStrip = static_cast<int>(rowsPerStrip);
  const uint32_t stripCount = (height + rowsPerStrip - 1) / rowsPerStrip;

  tags.Required(TiffTag::StripOffsets);
  const TiffTagEntry* offsets = tags.FindTag(TiffTag::StripOffsets);
  const TiffTagEntry* byteCounts = tags.FindTag(TiffTag::StripByteCounts);
  if (!offsets || offsets->count < stripCount || (byteCounts && byteCounts->count < stripCount)) {
    return false;
  }
  for (uint32_t strip = 0; strip < stripCount && !tags.HasBadTag(); ++strip) {
    tiff.stripOffsets.push_back(tags.ReadValue(*offsets, strip));
  }
  return true;
}

// Between stored rows and pixels. Differences are undone after unpacking, when the samples that we
// pass over are gone.

void UnpackBilevel(std::span<const uint8_t> stored, RowBuffer levels) {
  for (size_t x = 0; x < levels.size(); ++x) levels[x] = (stored[x / 8] << x % 8 & 0x80) ? 255 : 0;
}

/// With one sample of 8 bits, `stored` is `bytes` itself.
void UnpackBytes(const TiffInfo& tiff, std::span<const uint8_t> stored, RowBuffer bytes) {
  if (tiff.bilevel) {
    UnpackBilevel(stored, bytes);
  } else if (const size_t samples = tiff.samples; samples > 1) {
    for (size_t x = 0; x < bytes.size(); ++x) bytes[x] = stored[x * samples];
  }
  if (tiff.predictor == TiffPredictor::Differences) {
    std::partial_sum(bytes.begin(), bytes.end(), bytes.begin());
  }
  if (tiff.photometric == TiffPhotometric::WhiteIsZero) {
    for (uint8_t& level : bytes) level = static_cast<uint8_t>(255 - level);
  }
}

using Channels = uint8_t __attribute__((vector_size(4)));  // Added all at once.

/// The samples of four pixels, added byte by byte.
using PixelBytes = uint8_t __attribute__((vector_size(16)));

/// Red, green, blue and alpha as stored become pixels, four at a time. Differences are first added
/// up across the four, sample by sample, and then onto the sums of the pixel before. Gives the last
/// pixel, from which the sums go on.
template <bool kDifferences>
Channels UnpackSampleQuads(const uint8_t* stored, std::span<Pixel> pixels) {
  constexpr FourWords kZeros{};
  FourWords sums{};   // Of the last pixel so far, in every place.
  FourWords words{};  // Four pixels, or their four samples each.
  for (size_t x = 0; x < pixels.size(); x += 4) {
    words = LoadFourWords(stored + x * 4);
    if constexpr (kDifferences) {
      const auto addShifted = [](FourWords samples, FourWords shifted) {
        return std::bit_cast<FourWords>(std::bit_cast<PixelBytes>(samples) +
                                        std::bit_cast<PixelBytes>(shifted));
      };
      words = addShifted(words, __builtin_shufflevector(words, kZeros, 4, 0, 1, 2));
      words = addShifted(words, __builtin_shufflevector(words, kZeros, 4, 5, 0, 1));
      words = addShifted(words, sums);
      sums = __builtin_shufflevector(words, words, 3, 3, 3, 3);
    }
    words = (words & 0xFF00FF00u) | (words >> 16 & 0xFFu) | (words & 0xFFu) << 16;
    std::memcpy(static_cast<void*>(&pixels[x]), &words, sizeof words);
  }
  return std::bit_cast<Channels>(words[3]);
}

/// Red, green and blue as stored become pixels, two from each 64-bit load, which takes the two
/// bytes after the last sample too. Gives the pixels left over.
std::span<Pixel> UnpackSamplePairs(const uint8_t* stored, std::span<Pixel> pixels) {
  size_t x = 0;
#pragma GCC unroll 4
  for (; x + 2 <= pixels.size(); x += 2) {
    // The first pixel's samples in the top three bytes, the second's below them.
    const uint64_t samples = LoadBig<uint64_t>(stored + x * 3);
    const uint64_t pair = (samples >> 40 & 0xFFFFFF) | (samples << 16 & 0xFFFFFF00000000);
    std::memcpy(static_cast<void*>(&pixels[x]), &pair, sizeof pair);
  }
  return pixels.subspan(x);
}

/// `stored` has `kStoredSpare` bytes after its end, for loads that take more than a pixel's
/// samples.
template <bool kDifferences>
void UnpackColours(const uint8_t* stored, size_t samples, std::span<Pixel> pixels) {
  Channels previous{};
  if (!kDifferences && samples == 3) {
    const std::span<Pixel> left = UnpackSamplePairs(stored, pixels);
    stored += (pixels.size() - left.size()) * samples;
    pixels = left;
  }
  if (samples == 4 && pixels.size() >= 4) {
    const size_t quads = pixels.size() & ~size_t{3};
    previous = UnpackSampleQuads<kDifferences>(stored, pixels.first(quads));
    stored += quads * samples;
    pixels = pixels.subspan(quads);
  }
  const uint32_t mask = samples > 3 ? 0xFFFFFFFF : 0x00FFFFFF;
#pragma GCC unroll 4
  for (Pixel& pixel : pixels) {
    const auto channels = std::bit_cast<Channels>(std::rotr(LoadBig<uint32_t>(stored), 8) & mask);
    previous = kDifferences ? previous + channels : channels;
    std::memcpy(static_cast<void*>(&pixel), &previous, sizeof pixel);
    stored += samples;
  }
}

/// Divides the colours by alpha. A pixel that shows nothing keeps the zeros it has.
void UndoAssociatedAlpha(std::span<Pixel> pixels) {
  for (Pixel& pixel : pixels) {
    const int alpha = pixel.alpha;
    if (alpha == 0 || alpha == 255) continue;
    const auto divide = [alpha](uint8_t& channel) {
      channel = static_cast<uint8_t>(std::min((channel * 255 + alpha / 2) / alpha, 255));
    };
    divide(pixel.red);
    divide(pixel.green);
    divide(pixel.blue);
  }
}

void PackRow(const TiffInfo& tiff, RowView pixels, std::span<uint8_t> stored) {
  if (tiff.samples == 1) {
    std::ranges::copy(pixels, stored.begin());
  } else {
    auto next = stored.begin();
    for (const Pixel pixel : AsPixels(pixels)) {
      const std::array<uint8_t, 4> samples = {pixel.red, pixel.green, pixel.blue, pixel.alpha};
      next = std::copy_n(samples.begin(), tiff.samples, next);
    }
  }
  if (tiff.predictor == TiffPredictor::Differences) {
    for (size_t i = stored.size(); i-- > tiff.samples;) stored[i] -= stored[i - tiff.samples];
  }
}

/// Collects the entries of the directory, writing at once the values that do not fit in them.
class DirectoryWriter {
 public:
  explicit DirectoryWriter(ImageStream& stream) : stream_(stream) {}

  void Add(TiffTag tag, TiffFieldType type, uint32_t valueField, size_t count = 1) {
    entries_.push_back({tag, type, static_cast<uint32_t>(count), valueField});
  }

  void AddArray(TiffTag tag, TiffFieldType type, std::span<const uint32_t> values) {
    if (values.size() == 1) return Add(tag, type, values.front());
    const size_t count = type == TiffFieldType::Rational ? values.size() / 2 : values.size();
    Add(tag, type, static_cast<uint32_t>(stream_.Position()), count);
    for (const uint32_t value : values) {
      type == TiffFieldType::Short ? stream_.WriteUInt16(value) : stream_.WriteUInt32(value);
    }
  }

  /// Writes the directory, and the file header that points to it.
  void Finish() {
    const int64_t offset = stream_.Position();
    std::ranges::sort(entries_, {}, &Entry::tag);
    stream_.WriteUInt16(std::ssize(entries_));
    for (const Entry& entry : entries_) {
      stream_.WriteUInt16(static_cast<uint16_t>(entry.tag));
      stream_.WriteUInt16(static_cast<uint16_t>(entry.type));
      stream_.WriteUInt32(entry.count);
      stream_.WriteUInt32(entry.valueField);
    }
    stream_.WriteUInt32(0);  // No further image.

    stream_.Seek(0);
    stream_.WriteText("II");
    stream_.WriteUInt16(42);
    stream_.WriteUInt32(offset);
  }

 private:
  struct Entry {
    TiffTag tag;
    TiffFieldType type;
    uint32_t count;
    uint32_t valueField;
  };

  ImageStream& stream_;
  std::vector<Entry> entries_;
};

}  // namespace

ImageStatus TiffImageFile::Close() {
  const ImageStatus status = RowImageFile::Close();
  tiff_ = {};
  return status;
}

ImageStatus TiffImageFile::CheckSignature() {
  if (stream_.ReadsAs("II")) return ImageStatus::Done;
  stream_.Seek(0);
  return stream_.ReadsAs("MM") ? ImageStatus::Done : ImageStatus::NotThisFormat;
}

ImageStatus TiffImageFile::ReadHeader(ImageFileInfo& info) {
  std::optional<TiffDirectory> tags = TiffDirectory::Read(stream_);
  if (!tags) return ImageStatus::TiffNotAccepted;
  tiff_ = {};
  const bool accepted = ReadSize(*tags, info.size) && ReadStrips(*tags, info.size.height, tiff_) &&
                        ReadSampleLayout(*tags, tiff_, info.format) && ReadCoding(*tags, tiff_);
  if (tags->HasBadTag()) return ImageStatus::TiffBadTag;
  if (!accepted) return ImageStatus::TiffNotAccepted;

  // Strips may lie anywhere in the file.
  BeginStrips(0);
  const auto rowBytes = static_cast<int64_t>(tiff_.RowBytes(info.size.width));
  return CanHold(rowBytes * info.size.height) ? ImageStatus::Done : ImageStatus::NotThisFormat;
}

void TiffImageFile::BeginStrips(int64_t offset) {
  const bool compressed = tiff_.compression == TiffCompression::Lzw;
  SetImageFileMode(TransferFlag::TopDown);
  BeginStoredRows(compressed ? std::make_unique<TiffLzwCodec>() : std::make_unique<ImageCodec>(),
                  offset);
  currentStrip_ = -1;
}

bool TiffImageFile::DecodeRow(int row, RowBuffer pixels) {
  if (const int strip = row / tiff_.rowsPerStrip; strip != currentStrip_) {
    MoveStoredRows(tiff_.stripOffsets[strip]);
    currentStrip_ = strip;
  }
  const size_t rowBytes = tiff_.RowBytes(Info().size.width);
  const bool inPlace = tiff_.samples == 1 && !tiff_.bilevel;
  const std::span<uint8_t> stored =
      inPlace ? pixels : StoredRowBuffer(rowBytes + kStoredSpare).first(rowBytes);
  if (!ReadStoredRow(row % tiff_.rowsPerStrip, stored)) return false;

  if (tiff_.photometric != TiffPhotometric::Rgb) {
    UnpackBytes(tiff_, stored, pixels);
  } else if (tiff_.predictor == TiffPredictor::Differences) {
    UnpackColours<true>(stored.data(), tiff_.samples, AsMutablePixels(pixels));
  } else {
    UnpackColours<false>(stored.data(), tiff_.samples, AsMutablePixels(pixels));
  }
  if (tiff_.associatedAlpha) UndoAssociatedAlpha(AsMutablePixels(pixels));
  return true;
}

bool TiffImageFile::CanStore(PixelCode code) const {
  return code == PixelCode::Indexed8 || code == PixelCode::Grey8 || code == PixelCode::Rgb32 ||
         code == PixelCode::Argb32;
}

ImageStatus TiffImageFile::BeginFile() {
  const FilePixelFormat& format = Info().format;
  const bool indexed = format.Code() == PixelCode::Indexed8;
  tiff_ = {};
  tiff_.samples = format.BytesPerPixel();
  if (indexed) tiff_.photometric = TiffPhotometric::Palette;
  if (tiff_.samples > 1) tiff_.photometric = TiffPhotometric::Rgb;
  if (GetSaveFlags() != SaveFlags()) {
    tiff_.compression = TiffCompression::Lzw;
    if (!indexed) tiff_.predictor = TiffPredictor::Differences;
  }
  tiff_.stripOffsets.resize(Info().size.height);
  tiff_.stripByteCounts.resize(Info().size.height);

  // The header is filled in last, when the directory's place is known.
  stream_.WriteZeros(kHeaderSize);
  if (indexed) {
    for (const auto channel : {&Pixel::red, &Pixel::green, &Pixel::blue}) {
      for (const Pixel colour : format.EffectivePalette().Entries()) {
        stream_.WriteUInt16(colour.*channel << 8);
      }
    }
  }
  BeginStrips(stream_.Position());
  return ImageStatus::Done;
}

ImageStatus TiffImageFile::EncodeRow(int row, RowView pixels) {
  const std::span<uint8_t> stored = StoredRowBuffer(tiff_.RowBytes(Info().size.width));
  PackRow(tiff_, pixels, stored);

  // Every row is a strip of its own at the end of the file, so rows may come in any order.
  const int64_t offset = stream_.Position();
  MoveStoredRows(offset);
  const ImageStatus status = WriteStoredRow(0, stored);
  tiff_.stripOffsets[row] = static_cast<uint32_t>(offset);
  tiff_.stripByteCounts[row] = static_cast<uint32_t>(stream_.Position() - offset);
  return status;
}

ImageStatus TiffImageFile::FinishFile() {
  using enum TiffFieldType;
  constexpr uint32_t kInch = 2;
  const std::array<uint32_t, 2> resolution = {static_cast<uint32_t>(DotsPerInch()), 1};

  if (stream_.Position() % 2 != 0) stream_.WriteByte(0);
  DirectoryWriter directory(stream_);
  directory.AddArray(TiffTag::StripOffsets, Long, tiff_.stripOffsets);
  directory.AddArray(TiffTag::StripByteCounts, Long, tiff_.stripByteCounts);
  directory.AddArray(TiffTag::BitsPerSample, Short, std::vector<uint32_t>(tiff_.samples, 8));
  directory.AddArray(TiffTag::XResolution, Rational, resolution);
  directory.AddArray(TiffTag::YResolution, Rational, resolution);
  directory.Add(TiffTag::NewSubfileType, Long, 0);
  directory.Add(TiffTag::ImageWidth, Short, Info().size.width);
  directory.Add(TiffTag::ImageLength, Short, Info().size.height);
  directory.Add(TiffTag::Compression, Short, static_cast<uint32_t>(tiff_.compression));
  directory.Add(TiffTag::PhotometricInterpretation, Short,
                static_cast<uint32_t>(tiff_.photometric));
  directory.Add(TiffTag::SamplesPerPixel, Short, static_cast<uint32_t>(tiff_.samples));
  directory.Add(TiffTag::RowsPerStrip, Long, 1);
  directory.Add(TiffTag::PlanarConfiguration, Short, kChunky);
  directory.Add(TiffTag::ResolutionUnit, Short, kInch);
  directory.Add(TiffTag::Predictor, Short, static_cast<uint32_t>(tiff_.predictor));
  if (tiff_.photometric == TiffPhotometric::Palette) {
    directory.Add(TiffTag::ColorMap, Short, kHeaderSize, 3 * Palette::kMaxEntries);
  }
  directory.Finish();

  const bool offsetsFit = stream_.Size() <= std::numeric_limits<uint32_t>::max();
  return offsetsFit ? ImageStatus::Done : ImageStatus::WriteFailure;
}

}  // namespace loomcast
