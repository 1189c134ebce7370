// The bytes of small picture files and clips, made without the engine's own writers. Store them
// with `TempFolder::Write`.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/image/surface.h"

namespace loomcast {

/// An uncompressed 32-bit TGA file. The pixels are given top row first.
std::vector<uint8_t> MakeTga(PixelSize size, std::span<const Pixel> pixels);
std::vector<uint8_t> MakeFlatTga(PixelSize size, Pixel colour);

/// The plain 40-byte header of an uncompressed device-independent bitmap.
std::vector<uint8_t> MakeDibHeader(PixelSize size, int bitCount, uint32_t coloursUsed = 0);

struct TestClip {
  PixelSize size{};
  /// With a palette the clip is 8-bit, and each pixel is stored as its place in the palette.
  std::vector<Pixel> palette{};
  /// Each top row first.
  std::vector<std::vector<Pixel>> frames{};
  uint32_t rate = 15;
  uint32_t scale = 1;
};

/// A clip whose frames are given as the file stores them.
struct StoredClip {
  PixelSize size{};
  /// Four characters, or none for plain frames. With a codec, only the first frame is a key frame.
  std::string_view codec{};
  int bitCount = 24;
  std::vector<Pixel> palette{};
  std::vector<std::vector<uint8_t>> frames{};
  uint32_t rate = 15;
  uint32_t scale = 1;
};

std::vector<uint8_t> MakeAviOfStoredFrames(const StoredClip& clip);
/// An uncompressed AVI clip that opens both natively and through Video for Windows.
std::vector<uint8_t> MakeAvi(const TestClip& clip);
/// A 24-bit clip with one flat frame for each colour.
std::vector<uint8_t> MakeFlatAvi(PixelSize size, std::span<const Pixel> frameColours);

}  // namespace loomcast
