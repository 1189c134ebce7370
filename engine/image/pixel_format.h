// How the pixels of a row are stored, and the conversions between the ways of storing them.
//
// Formats are small values; copies share their palette.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/image/palette.h"
#include "engine/image/pixel.h"

namespace loomcast {

/// The values are stored in scene and object files.
enum class PixelCode : uint16_t {
  None = 0,
  /// One byte per pixel that is neither index nor grey level. Converts to nothing else.
  Raw8 = 1,
  Indexed8 = 17,
  Grey8 = 33,
  /// Packed indices, leftmost pixel in the high bits. Only ever the source of a conversion.
  Indexed1 = 257,
  Indexed4 = 259,
  /// Little-endian 16-bit words, blue in the low bits.
  Rgb555 = 2,
  Argb1555 = 66,
  Rgb565 = 130,
  Argb4444 = 322,
  /// The bytes blue, green, red.
  Rgb24 = 512,
  /// A `Pixel` whose alpha is ignored.
  Rgb32 = 4,
  /// A `Pixel`. What surfaces hold unless they say otherwise.
  Argb32 = 68,
};

class PixelFormat {
 public:
  PixelFormat() = default;
  /// Implicit, so that a plain code can stand wherever a format is asked for.
  PixelFormat(PixelCode code) : code_(code) {}
  /// `Indexed8` does not keep a palette that equals the default one.
  PixelFormat(PixelCode code, SharedPalette palette);

  PixelCode Code() const { return code_; }
  /// Null stands for the default palette.
  const SharedPalette& GetFormatPalette() const { return palette_; }
  /// The palette that indices refer to: the format's own or the default one.
  const Palette& EffectivePalette() const { return palette_ ? *palette_ : DefaultPalette(); }
  /// The index of this format's palette that stands for a colour, without dithering.
  uint8_t IndexOf(Pixel colour) const {
    return palette_ ? palette_->LookupIndex(colour) : DefaultPaletteIndex(colour);
  }

  bool HasAlpha() const;
  /// 1 for the packed indices, and 8 for a code that names no storage, such as `None`.
  int BytesPerPixel() const;
  /// The bytes that `count` pixels take.
  size_t RowBytes(int count) const;

  /// Brings `count` pixels into this format and returns them: in `destination`, or, when the two
  /// formats are equal, in `source` itself with nothing copied. Returns an empty row, with nothing
  /// written, when the pair is not supported or either span is too short. `row` varies the dither.
  ///
  /// Palette colours get alpha 0; grey levels fill all four channels. 16-bit and 24-bit pixels
  /// widen to 32 bits, each channel's top bits repeated below it; they have alpha 0 unless their
  /// code has alpha and the target is `Argb32`.
  [[nodiscard]] RowView ConvertRow(RowBuffer destination, RowView source,
                                   const PixelFormat& sourceFormat, int count, int row) const;

  /// As `ConvertRow`, but the pixels always end up in `destination`.
  [[nodiscard]] bool StoreRow(RowBuffer destination, RowView source,
                              const PixelFormat& sourceFormat, int count, int row) const;

  /// Equal codes and, for `Indexed8`, equal palette entries.
  friend bool operator==(const PixelFormat& a, const PixelFormat& b);

 private:
  PixelCode code_ = PixelCode::None;
  SharedPalette palette_;
};

/// The pixels of an image file as the file stores them. Here `Rgb32` means 24 bits per pixel.
class FilePixelFormat {
 public:
  FilePixelFormat() = default;
  FilePixelFormat(PixelCode code) : format_(code) {}
  FilePixelFormat(PixelCode code, SharedPalette palette) : format_(code, std::move(palette)) {}

  PixelCode Code() const { return format_.Code(); }
  const SharedPalette& GetFormatPalette() const { return format_.GetFormatPalette(); }
  const Palette& EffectivePalette() const { return format_.EffectivePalette(); }
  /// Does nothing unless the code is `Indexed8`.
  void SetFormatPalette(SharedPalette palette);

  /// 1 for `Indexed8` and `Grey8`, 2 for `Argb1555`, 3 for `Rgb32`, else 4.
  int BytesPerPixel() const;

  /// The format in which a picture read from such a file is held: `Indexed8` and `Grey8` stay,
  /// everything else becomes `Argb32`.
  PixelFormat ToMemoryPixelFormat() const;
  /// The conversion target that gives rows as the file stores them: `Rgb32` becomes `Rgb24`.
  PixelFormat ToStoredPixelFormat() const;

  friend bool operator==(const FilePixelFormat&, const FilePixelFormat&) = default;

 private:
  PixelFormat format_;
};

/// The rows of a device-independent bitmap. Depths 8, 16, 24 and 32 have the codes `Indexed8`,
/// `Argb1555`, `Rgb32` and `Argb32`; any other has `None`.
class DepthPixelFormat : public PixelFormat {
 public:
  explicit DepthPixelFormat(int depth, SharedPalette palette = nullptr);

  int GetFormatDepth() const { return depth_; }
  /// The palette as given, even one that equals the default palette. May be null.
  const SharedPalette& ColourTable() const { return colourTable_; }

  /// Unpacks a row of depth 16, 24 (both get alpha 0) or 32.
  [[nodiscard]] bool ConvertRowFromDib(std::span<Pixel> destination, RowView source) const;

  /// Packs `Argb32` pixels to depth 8, 24 or 32, or indices of the default palette to depth 8.
  [[nodiscard]] bool ConvertRowToDib(RowBuffer destination, RowView source,
                                     const PixelFormat& sourceFormat, int count, int row) const;

 private:
  int depth_;
  SharedPalette colourTable_;
};

/// Fills `pixels`, at least one, from the bytes blue, green, red. Alpha becomes 0.
void UnpackBgr(RowView stored, std::span<Pixel> pixels);

}  // namespace loomcast
