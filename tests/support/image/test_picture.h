// Pictures with awkward content, and whole passes over a picture file.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/image/image_file.h"

namespace loomcast {

struct TestPicture {
  PixelSize size{};
  PixelFormat format{};
  std::vector<uint8_t> bytes{};  ///< Top row first.

  RowView Row(int y) const;
  /// All pixels as colours, through the palette if there is one.
  std::vector<Pixel> Colours() const;
};

enum class Content {
  /// Incompressible, so that it fills an LZW table again and again.
  Noise,
  /// Runs and stretches of noise, of lengths on both sides of every packet limit.
  Runs,
  Flat,
};

/// In the memory format of a file format. `Indexed8` gets a random palette, and `Rgb32` alpha 0.
TestPicture MakeTestPicture(PixelSize size, PixelCode fileCode, Content content = Content::Runs);

/// Writes the picture in one pass, and gives the first status that is not `Done`.
ImageStatus WritePicture(ImageFile& file, const TestPicture& picture, PixelCode fileCode,
                         SaveFlags flags = {});

struct LoadedPicture : TestPicture {
  ImageFileTypeCode type = ImageFileTypeCode::Unknown;
  PixelCode fileCode = PixelCode::None;
  ImageStatus status = ImageStatus::Done;
};

/// Probes the file and loads it the way the engine does.
LoadedPicture LoadPicture(std::string_view path);

}  // namespace loomcast
