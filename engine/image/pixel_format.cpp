/*
 * Converts rows of pixels between storage formats, with variants for image files and
 * device-independent bitmaps. `ConvertRow` checks the lengths, returns the source itself when the
 * formats are equal, and otherwise packs the request into a `Conversion`, whose `Run` picks a
 * method by target code. That method accepts or refuses the source code before it writes, so an
 * unsupported pair leaves the destination alone and comes back as an empty row. `StoreRow` adds
 * the copy that equal formats skip, and rows for bitmaps go out through it.
 */
#include "engine/image/pixel_format.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/core/flags.h"
#include "engine/core/numeric.h"
#include "engine/image/image_system.h"
#include "engine/image/word_layout.h"

namespace loomcast {
namespace {

/// A `PixelCode` is a sum of traits.
enum class CodeTrait : uint16_t {
  OneByte = 0x001,
  TwoBytes = 0x002,
  FourBytes = 0x004,
  Alpha = 0x040,
  ThreeBytes = 0x200,
};

bool HasTrait(PixelCode code, CodeTrait trait) {
  return (ToUnderlying(code) & ToUnderlying(trait)) != 0;
}

bool Is32Bit(PixelCode code) { return code == PixelCode::Rgb32 || code == PixelCode::Argb32; }

/// One row on its way from one format to another. Both spans hold exactly `count` pixels.
struct Conversion {
  RowBuffer destination;
  const PixelFormat& target;
  RowView source;
  const PixelFormat& sourceFormat;
  size_t count;
  int row;

  /// Calls `store(x, colour)` for every source pixel; false when the source has no such colours.
  template <typename Store>
  bool ForEachColour(Store store) const {
    // Generic, so that each source code gets its own loop and the switch runs once per row, not
    // once per pixel.
    const auto each = [&](auto colourAt) {
      for (size_t x = 0, end = count; x < end; ++x) store(x, colourAt(x));
      return true;
    };
    const uint8_t* in = source.data();
    const Pixel* palette = sourceFormat.EffectivePalette().Entries().data();
    switch (sourceFormat.Code()) {
      case PixelCode::Indexed1:
        // The leftmost pixel is the high bit: x = 10 reads byte 1, shifted right by 5.
        return each([=](size_t x) { return palette[in[x / 8] >> (7 - x % 8) & 1]; });
      case PixelCode::Indexed4:
        return each([=](size_t x) { return palette[in[x / 2] >> (x % 2 ? 0 : 4) & 15]; });
      case PixelCode::Indexed8:
        return each([=](size_t x) { return palette[in[x]]; });
      case PixelCode::Grey8:
        return each([=](size_t x) { return Pixel{in[x], in[x], in[x], in[x]}; });
      case PixelCode::Rgb32:
      case PixelCode::Argb32:
        return each([pixels = AsPixels(source)](size_t x) { return pixels[x]; });
      default:
        return false;
    }
  }

  /// The 16-bit and 24-bit codes, widened to 32 bits; false for any other.
  bool WidenTo32(Pixel* out) const {
    const PixelCode from = sourceFormat.Code();
    const uint8_t* in = source.data();
    if (from == PixelCode::Rgb24) {
      UnpackBgr(source, {out, count});
      return true;
    }
    // Nothing has been written when this returns false, so `To32` can go on to `ForEachColour`.
    if (from != PixelCode::Rgb555 && from != PixelCode::Argb1555 && from != PixelCode::Rgb565 &&
        from != PixelCode::Argb4444) {
      return false;
    }
    const WordLayout layout = WordLayout::Of(from);
    const bool withAlpha = sourceFormat.HasAlpha() && target.Code() == PixelCode::Argb32;
    for (size_t x = 0; x < count; ++x) out[x] = layout.Load(in + 2 * x, withAlpha);
    return true;
  }

  bool To32() const {
    Pixel* out = AsMutablePixels(destination).data();
    if (WidenTo32(out)) return true;
    // Equal formats never get this far, so a 32-bit source of an `Rgb32` target is `Argb32`, and
    // its alpha is dropped.
    if (target.Code() == PixelCode::Rgb32 && Is32Bit(sourceFormat.Code())) {
      return ForEachColour([out](size_t x, Pixel colour) { out[x] = colour.WithAlpha(0); });
    }
    return ForEachColour([out](size_t x, Pixel colour) { out[x] = colour; });
  }

  bool To24() const {
    return ForEachColour([out = destination.data()](size_t x, Pixel colour) {
      // A `Pixel` lies in memory as blue, green, red, alpha, so its first three bytes are already
      // the stored form.
      std::memcpy(out + 3 * x, &colour, 3);
    });
  }

  bool To16() const {
    const PixelCode from = sourceFormat.Code();
    if (Is32Bit(from)) {
      GetImageSystem().GetDitherer().DitherTo16(destination, AsPixels(source), target.Code(),
                                                target.HasAlpha() && sourceFormat.HasAlpha());
      return true;
    }
    // `ForEachColour` would take the packed indices and refuse only later codes; this test limits
    // the undithered path to the two 8-bit sources.
    if (from != PixelCode::Indexed8 && from != PixelCode::Grey8) return false;
    const WordLayout layout = WordLayout::Of(target.Code());
    // A grey level arrives with the level in its alpha too, so alpha is cleared before the colour
    // is packed.
    return ForEachColour(
        [&](size_t x, Pixel colour) { layout.Store(&destination[2 * x], colour.WithAlpha(0)); });
  }

  bool ToIndexed() const {
    const Ditherer& ditherer = GetImageSystem().GetDitherer();
    if (Is32Bit(sourceFormat.Code())) {
      ditherer.DitherToIndices(destination, AsPixels(source), target, row);
      return true;
    }
    // Two `Indexed8` formats that reach this point differ in their palettes, because `ConvertRow`
    // has already returned equal ones; the indices therefore have to be translated.
    if (sourceFormat.Code() != PixelCode::Indexed8) return false;
    ditherer.RemapIndices(destination, source, sourceFormat.EffectivePalette(), target, row);
    return true;
  }

  bool ToGrey() const {
    if (!Is32Bit(sourceFormat.Code()) && sourceFormat.Code() != PixelCode::Indexed8) return false;
    // Each product is truncated on its own, so white gives 251.
    return ForEachColour([out = destination.data()](size_t x, Pixel colour) {
      // The weights add up to 254, not 256. Pure green gives 150 * 255 >> 8 = 149.
      out[x] = static_cast<uint8_t>((76 * colour.red >> 8) + (150 * colour.green >> 8) +
                                    (28 * colour.blue >> 8));
    });
  }

  bool Run() const {
    switch (target.Code()) {
      case PixelCode::Rgb32:
      case PixelCode::Argb32:
        return To32();
      case PixelCode::Rgb24:
        return To24();
      case PixelCode::Rgb555:
      case PixelCode::Argb1555:
      case PixelCode::Rgb565:
      case PixelCode::Argb4444:
        return To16();
      case PixelCode::Indexed8:
        return ToIndexed();
      case PixelCode::Grey8:
        return ToGrey();
      default:
        return false;
    }
  }
};

PixelCode CodeOfDepth(int depth) {
  switch (depth) {
    case 8:
      return PixelCode::Indexed8;
    case 16:
      return PixelCode::Argb1555;
    case 24:
      // By its code this is a 4-byte pixel, although a bitmap row of this depth takes 3 bytes per
      // pixel; `ConvertRowToDib` switches to `Rgb24` for that reason.
      return PixelCode::Rgb32;
    case 32:
      return PixelCode::Argb32;
    default:
      return PixelCode::None;
  }
}

}  // namespace

PixelFormat::PixelFormat(PixelCode code, SharedPalette palette)
    : code_(code), palette_(std::move(palette)) {
  // With a null palette `IndexOf` truncates the colour instead of searching, and two default
  // formats compare equal by pointer alone.
  if (code == PixelCode::Indexed8 && palette_ && palette_->EntriesEqual(DefaultPalette())) {
    palette_ = nullptr;
  }
}

bool PixelFormat::HasAlpha() const { return HasTrait(code_, CodeTrait::Alpha); }

int PixelFormat::BytesPerPixel() const {
  // The order of the tests matters: `Indexed4` is 0x103 and carries the `TwoBytes` bit as well,
  // yet has to give 1.
  if (HasTrait(code_, CodeTrait::OneByte)) return 1;
  if (HasTrait(code_, CodeTrait::TwoBytes)) return 2;
  if (HasTrait(code_, CodeTrait::ThreeBytes)) return 3;
  return HasTrait(code_, CodeTrait::FourBytes) ? 4 : 8;
}

size_t PixelFormat::RowBytes(int count) const {
  const uint64_t pixels = std::max(count, 0);
  // Packed codes are counted in bits and rounded up to whole bytes: 10 pixels of `Indexed1` take 2
  // bytes, and so do 3 of `Indexed4`.
  const int bits = code_ == PixelCode::Indexed1   ? 1
                   : code_ == PixelCode::Indexed4 ? 4
                                                  : 8 * BytesPerPixel();
  // Saturating, so that an absurd count never passes for a short row on 32 bits.
  return Saturate<size_t>(DivideRoundingUp(pixels * bits, 8));
}

RowView PixelFormat::ConvertRow(RowBuffer destination, RowView source,
                                const PixelFormat& sourceFormat, int count, int row) const {
  const size_t sourceBytes = sourceFormat.RowBytes(count);
  if (count <= 0 || source.size() < sourceBytes) return {};
  source = source.first(sourceBytes);
  // Decided before the destination is looked at, so a caller may pass an empty buffer when it
  // knows that the formats match, as `Palette::AddPixels` does.
  if (*this == sourceFormat) return source;

  const size_t bytes = RowBytes(count);
  if (destination.size() < bytes) return {};
  // The ditherer is given spans and no count, so both spans are cut to exactly `count` pixels.
  destination = destination.first(bytes);
  const Conversion conversion{destination, *this, source, sourceFormat, static_cast<size_t>(count),
                              row};
  return conversion.Run() ? destination : RowView();
}

bool PixelFormat::StoreRow(RowBuffer destination, RowView source, const PixelFormat& sourceFormat,
                           int count, int row) const {
  const RowView result = ConvertRow(destination, source, sourceFormat, count, row);
  // For equal formats `ConvertRow` has not measured the destination, so its size is checked here
  // before the copy.
  if (result.empty() || destination.size() < result.size()) return false;
  // The source may be another part of the same picture.
  if (result.data() != destination.data()) {
    std::memmove(destination.data(), result.data(), result.size());
  }
  return true;
}

bool operator==(const PixelFormat& a, const PixelFormat& b) {
  if (a.code_ != b.code_) return false;
  // Copies of a format share their palette, and the pointer test spares them the comparison of 256
  // entries.
  return a.code_ != PixelCode::Indexed8 || a.palette_ == b.palette_ ||
         a.EffectivePalette().EntriesEqual(b.EffectivePalette());
}

void FilePixelFormat::SetFormatPalette(SharedPalette palette) {
  // Goes through the constructor again, so that a palette equal to the default one is dropped here
  // too.
  if (Code() == PixelCode::Indexed8) format_ = {PixelCode::Indexed8, std::move(palette)};
}

int FilePixelFormat::BytesPerPixel() const {
  switch (Code()) {
    case PixelCode::Indexed8:
    case PixelCode::Grey8:
      return 1;
    case PixelCode::Argb1555:
      return 2;
    case PixelCode::Rgb32:
      return 3;
    default:
      return 4;
  }
}

PixelFormat FilePixelFormat::ToMemoryPixelFormat() const {
  const bool stays = Code() == PixelCode::Indexed8 || Code() == PixelCode::Grey8;
  return stays ? format_ : PixelCode::Argb32;
}

PixelFormat FilePixelFormat::ToStoredPixelFormat() const {
  return Code() == PixelCode::Rgb32 ? PixelCode::Rgb24 : format_;
}

DepthPixelFormat::DepthPixelFormat(int depth, SharedPalette palette)
    : PixelFormat(CodeOfDepth(depth), palette), depth_(depth), colourTable_(std::move(palette)) {}

bool DepthPixelFormat::ConvertRowFromDib(std::span<Pixel> destination, RowView source) const {
  if (depth_ != 16 && depth_ != 24 && depth_ != 32) return false;
  // The division ignores a partial pixel: 10 bytes of depth 24 count as 3 pixels. Refusing an
  // empty destination also meets the demand of `UnpackBgr` for at least one pixel.
  if (destination.empty() || source.size() / (depth_ / 8) < destination.size()) return false;

  const uint8_t* in = source.data();
  if (depth_ == 32) {
    std::memcpy(destination.data(), in, destination.size_bytes());
  } else if (depth_ == 24) {
    UnpackBgr(source, destination);
  } else {
    for (Pixel& pixel : destination) {
      pixel = Unpack1555(in).WithAlpha(0);
      in += 2;
    }
  }
  return true;
}

bool DepthPixelFormat::ConvertRowToDib(RowBuffer destination, RowView source,
                                       const PixelFormat& sourceFormat, int count, int row) const {
  if (depth_ == 8 && sourceFormat == PixelFormat(PixelCode::Indexed8)) {
    // Naming the source format as the target as well makes this a plain copy of the index bytes.
    return sourceFormat.StoreRow(destination, source, sourceFormat, count, row);
  }
  if (sourceFormat.Code() != PixelCode::Argb32 || depth_ == 16) return false;
  const PixelFormat stored = depth_ == 24 ? PixelFormat(PixelCode::Rgb24) : PixelFormat(*this);
  return stored.StoreRow(destination, source, sourceFormat, count, row);
}

void UnpackBgr(RowView stored, std::span<Pixel> pixels) {
  // Whole words are the fast way, for all but the last pixel, whose word would pass the end.
  const uint8_t* source = stored.data();
  for (Pixel& pixel : pixels.first(pixels.size() - 1)) {
    // The top byte of the word is the next pixel's blue; the mask turns it into alpha 0.
    pixel = std::bit_cast<Pixel>(LoadLittle<uint32_t>(source) & 0xFFFFFF);
    source += 3;
  }
  pixels.back() = {source[0], source[1], source[2], 0};
}

}  // namespace loomcast
