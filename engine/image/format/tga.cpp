#include "engine/image/format/tga.h"

#include <algorithm>
#include <array>

#include "engine/core/byte_order.h"
#include "engine/core/numeric.h"
#include "engine/image/format/run_length.h"
#include "engine/image/image_system.h"
#include "engine/image/word_layout.h"

namespace loomcast {
namespace {

using namespace std::string_view_literals;

constexpr int kHeaderSize = 18;
constexpr int kFooterSize = 26;
constexpr int kExtensionSize = 495;
constexpr std::string_view kFooterSignature = "TRUEVISION-XFILE.\0"sv;
constexpr std::string_view kSoftwareName = "Tavim 6.0";

enum class TgaKind : uint8_t { ColourMapped = 1, TrueColour = 2, Grey = 3 };
constexpr uint8_t kRunLengthBit = 0x08;    // Of the image type.
constexpr uint8_t kRightToLeftBit = 0x10;  // Of the descriptor.
constexpr uint8_t kTopDownBit = 0x20;

enum class TgaAlpha : uint8_t { None = 0, Straight = 3, Premultiplied = 4 };

struct TgaLayout {
  PixelCode code;
  TgaKind kind;
  uint8_t depth;
  uint8_t alphaBits;
};

/// The first layout of a code is the one written.
constexpr std::array<TgaLayout, 7> kLayouts = {{
    {PixelCode::Indexed8, TgaKind::ColourMapped, 8, 0},
    {PixelCode::Grey8, TgaKind::Grey, 8, 0},
    {PixelCode::Raw8, TgaKind::TrueColour, 8, 0},
    {PixelCode::Argb1555, TgaKind::TrueColour, 16, 1},
    {PixelCode::Rgb32, TgaKind::TrueColour, 24, 0},
    {PixelCode::Argb32, TgaKind::TrueColour, 32, 8},
    {PixelCode::Argb32, TgaKind::Grey, 16, 8},  ///< The level, then the alpha.
}};

struct TgaHeader {
  explicit TgaHeader(const std::array<uint8_t, kHeaderSize>& bytes)
      : identifierLength(bytes[0]),
        hasColourMap(bytes[1] != 0),
        kind(static_cast<TgaKind>(bytes[2] & ~kRunLengthBit)),
        runLength((bytes[2] & kRunLengthBit) != 0),
        colourCount(LoadLittle<uint16_t>(&bytes[5])),
        colourSize(std::clamp(bytes[7] < 24 ? 2 : (bytes[7] + 7) / 8, 2, 4)),
        size{LoadLittle<uint16_t>(&bytes[12]), LoadLittle<uint16_t>(&bytes[14])},
        depth(bytes[16]),
        rightToLeft((bytes[17] & kRightToLeftBit) != 0),
        topDown((bytes[17] & kTopDownBit) != 0) {}

  int ColourMapOffset() const { return kHeaderSize + identifierLength; }
  int DataOffset() const {
    const bool isStored = hasColourMap || kind == TgaKind::ColourMapped;
    return ColourMapOffset() + (isStored ? colourCount * colourSize : 0);
  }

  int identifierLength;
  bool hasColourMap;
  TgaKind kind;
  bool runLength;
  int colourCount;
  int colourSize;  ///< In bytes.
  PixelSize size;
  int depth;
  bool rightToLeft;
  bool topDown;
};

SharedPalette ReadColourMap(const TgaHeader& header, ImageStream& stream) {
  std::vector<Pixel> colours(std::min(header.colourCount, Palette::kMaxEntries));
  stream.Seek(header.ColourMapOffset());
  for (Pixel& colour : colours) {
    std::array<uint8_t, 4> bytes{};
    if (!stream.Read(std::span(bytes).first(header.colourSize))) return nullptr;
    colour =
        header.colourSize == 2 ? Unpack1555(bytes.data()) : Pixel{bytes[0], bytes[1], bytes[2]};
  }
  return std::make_shared<Palette>(colours);
}

/// Reverses the order of the pixels of `bytesPerPixel` bytes each.
void ReversePixels(std::span<uint8_t> row, int bytesPerPixel) {
  if (bytesPerPixel == 1) {
    std::ranges::reverse(row);
  } else {
    std::ranges::reverse(AsMutablePixels(row));
  }
}

/// Nothing in the extension area is used, but a footer that points past the end shows damage.
bool HasSoundFooter(ImageStream& stream) {
  std::array<uint8_t, kFooterSize> footer{};
  stream.Seek(stream.Size() - kFooterSize);
  if (!stream.Read(footer)) return true;
  if (!std::ranges::equal(std::span(footer).last(kFooterSignature.size()), kFooterSignature)) {
    return true;
  }
  const int64_t extensionOffset = LoadLittle<uint32_t>(footer.data());
  return extensionOffset == 0 || extensionOffset + kExtensionSize <= stream.Size();
}

}  // namespace

ImageStatus TgaImageFile::ReadHeader(ImageFileInfo& info) {
  std::array<uint8_t, kHeaderSize> bytes{};
  if (!stream_.Read(bytes)) return ImageStatus::NotThisFormat;
  const TgaHeader header(bytes);
  const auto layout = std::ranges::find_if(kLayouts, [&](const TgaLayout& candidate) {
    return candidate.kind == header.kind && candidate.depth == header.depth;
  });
  if (layout == kLayouts.end()) return ImageStatus::NotThisFormat;

  SharedPalette palette;
  if (header.kind == TgaKind::ColourMapped) {
    palette = ReadColourMap(header, stream_);
    if (!palette) return ImageStatus::NotThisFormat;
  }
  info = {header.size, {layout->code, palette}};

  bytesPerPixel_ = header.depth / 8;
  greyWithAlpha_ = header.kind == TgaKind::Grey && bytesPerPixel_ == 2;
  rightToLeft_ = header.rightToLeft;
  BeginRows(header.runLength, header.topDown, header.DataOffset());
  const int64_t pixelBytes = int64_t{header.size.width} * header.size.height * bytesPerPixel_;
  return CanHold(pixelBytes) && HasSoundFooter(stream_) ? ImageStatus::Done
                                                        : ImageStatus::NotThisFormat;
}

void TgaImageFile::BeginRows(bool runLength, bool topDown, int64_t offset) {
  topDown_ = topDown;
  SetImageFileMode(topDown ? TransferFlag::TopDown : TransferFlag::BottomUp);
  BeginStoredRows(
      runLength ? std::make_unique<PixelRleCodec>(bytesPerPixel_) : std::make_unique<ImageCodec>(),
      offset);
}

bool TgaImageFile::DecodeRow(int row, RowBuffer pixels) {
  if (bytesPerPixel_ == 1 || bytesPerPixel_ == 4) {
    if (!ReadStoredRow(StoredIndex(row), pixels)) return false;
    if (rightToLeft_) ReversePixels(pixels, bytesPerPixel_);
    return true;
  }

  const std::span<Pixel> colours = AsMutablePixels(pixels);
  const std::span<uint8_t> stored = StoredRowBuffer(colours.size() * bytesPerPixel_);
  if (!ReadStoredRow(StoredIndex(row), stored)) return false;
  if (bytesPerPixel_ == 3) {
    UnpackBgr(stored, colours);
  } else if (greyWithAlpha_) {
    for (size_t x = 0; x < colours.size(); ++x) {
      const uint8_t level = stored[2 * x];
      colours[x] = Pixel{level, level, level, stored[2 * x + 1]};
    }
  } else {
    for (size_t x = 0; x < colours.size(); ++x) colours[x] = Unpack1555(&stored[2 * x]);
  }
  if (rightToLeft_) std::ranges::reverse(colours);
  return true;
}

bool TgaImageFile::CanStore(PixelCode code) const {
  return code != PixelCode::Raw8 &&
         std::ranges::find(kLayouts, code, &TgaLayout::code) != kLayouts.end();
}

ImageStatus TgaImageFile::BeginFile() {
  const TgaLayout& layout = *std::ranges::find(kLayouts, Info().format.Code(), &TgaLayout::code);
  const bool runLength = GetSaveFlags().Has(SaveFlag::Compress);
  const bool mapped = layout.kind == TgaKind::ColourMapped;

  stream_.WriteByte(0);  // No identifier.
  stream_.WriteByte(mapped ? 1 : 0);
  stream_.WriteByte(static_cast<uint8_t>(layout.kind) | (runLength ? kRunLengthBit : 0));
  stream_.WriteUInt16(0);  // First colour.
  stream_.WriteUInt16(mapped ? Palette::kMaxEntries : 0);
  stream_.WriteByte(mapped ? 32 : 0);
  stream_.WriteZeros(4);  // Origin.
  stream_.WriteUInt16(Info().size.width);
  stream_.WriteUInt16(Info().size.height);
  stream_.WriteBytes({layout.depth, layout.alphaBits});
  if (mapped) stream_.Write(AsRowView(Info().format.EffectivePalette().Entries()));

  bytesPerPixel_ = layout.depth / 8;
  greyWithAlpha_ = false;
  rightToLeft_ = false;
  BeginRows(runLength, /*topDown=*/false, stream_.Position());
  return ImageStatus::Done;
}

ImageStatus TgaImageFile::EncodeRow(int row, RowView pixels) {
  if (bytesPerPixel_ == 2 || bytesPerPixel_ == 3) {
    const int width = Info().size.width;
    const PixelFormat stored = Info().format.ToStoredPixelFormat();
    pixels = stored.ConvertRow(StoredRowBuffer(stored.RowBytes(width)), pixels, PixelCode::Argb32,
                               width, row);
  }
  return WriteStoredRow(StoredIndex(row), pixels);
}

void TgaImageFile::WriteRect(const PixelRect& rect, RowView pixels, const PixelFormat& format) {
  if (GetImageSystem().GetRenderPass().environmentMap) return;
  RowImageFile::WriteRect(rect, pixels, format);
}

ImageStatus TgaImageFile::FinishFile() {
  constexpr int kAspectDenominator = 1000;
  TgaAlpha alpha = TgaAlpha::None;
  if (Info().format.Code() == PixelCode::Argb32) {
    const bool premultiplied = GetSaveFlags().Has(SaveFlag::PremultipliedAlpha);
    alpha = premultiplied ? TgaAlpha::Premultiplied : TgaAlpha::Straight;
  }

  // The extension area.
  const int64_t extensionOffset = stream_.Size();
  stream_.Seek(extensionOffset);
  stream_.WriteUInt16(kExtensionSize);
  stream_.WriteZeros(424);  // Author, comments, date and job.
  stream_.WriteText(kSoftwareName);
  stream_.WriteZeros(48 - kSoftwareName.size());  // The rest of the name, version and key colour.
  stream_.WriteUInt16(Truncate<uint16_t>(Info().pixelAspect * kAspectDenominator + 0.5));
  stream_.WriteUInt16(kAspectDenominator);
  stream_.WriteZeros(16);  // Gamma, and the offsets of three tables.
  stream_.WriteByte(static_cast<uint8_t>(alpha));

  // The footer.
  stream_.WriteUInt32(extensionOffset);
  stream_.WriteUInt32(0);  // No developer directory.
  stream_.WriteText(kFooterSignature);
  return ImageStatus::Done;
}

}  // namespace loomcast
