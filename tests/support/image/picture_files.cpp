/*
 * Builds TGA and AVI files in memory from small helpers that join byte runs, store 32-bit words
 * with the low byte first and wrap data in tagged chunks. A TGA is one header followed by the
 * pixels as given. For an AVI, the pixels of a test clip are first turned into stored frames, and
 * a single builder then lays out headers, frames and index for plain and compressed clips alike.
 * Sizes go in front of the data they measure, so the inner chunks are finished before the outer
 * ones.
 */
#include "tests/support/image/picture_files.h"

#include <algorithm>
#include <string_view>

#include "engine/core/byte_order.h"

namespace loomcast {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Join(std::initializer_list<std::span<const uint8_t>> parts) {
  Bytes bytes;
  for (const auto part : parts) std::ranges::copy(part, std::back_inserter(bytes));
  return bytes;
}

// Each value is cut to its low 32 bits, so -1 is stored as FF FF FF FF, and 64-bit sizes can be
// listed without casts.
Bytes Words(std::initializer_list<int64_t> words) {
  Bytes bytes(4 * words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    StoreLittle<uint32_t>(&bytes[4 * i], static_cast<uint32_t>(words.begin()[i]));
  }
  return bytes;
}

Bytes Chunk(std::string_view tag, std::span<const uint8_t> data) {
  return Join({AsBytes(tag), Words({std::ssize(data)}), data});
}

// The kind counts as part of the list's data, so the stored size is 4 more than the size of the
// chunks inside.
Bytes List(std::string_view kind, std::span<const uint8_t> chunks) {
  return Chunk("LIST", Join({AsBytes(kind), chunks}));
}

// Rows are stored bottom first, as a bitmap header with a positive height demands, while the
// pixels come in top row first.
Bytes StoreFrame(const TestClip& clip, std::span<const Pixel> pixels) {
  Bytes bytes;
  for (int y = clip.size.height - 1; y >= 0; --y) {
    for (const Pixel pixel : pixels.subspan(y * clip.size.width, clip.size.width)) {
      if (clip.palette.empty()) {
        bytes.insert(bytes.end(), {pixel.blue, pixel.green, pixel.red});
      } else {
        // With duplicate palette entries the first match is the one stored.
        bytes.push_back(std::ranges::find(clip.palette, pixel) - clip.palette.begin());
      }
    }
    while (bytes.size() % 4 != 0) bytes.push_back(0);
  }
  return bytes;
}

}  // namespace

Bytes MakeTga(PixelSize size, std::span<const Pixel> pixels) {
  Bytes header(18);
  header[2] = 2;  // True colour.
  StoreLittle<uint16_t>(&header[12], size.width);
  StoreLittle<uint16_t>(&header[14], size.height);
  header[16] = 32;
  header[17] = 0x28;  // Top row first, 8 bits of alpha.
  return Join({header, AsRowView(pixels)});
}

Bytes MakeFlatTga(PixelSize size, Pixel colour) {
  return MakeTga(size, std::vector<Pixel>(size.width * size.height, colour));
}

Bytes MakeDibHeader(PixelSize size, int bitCount, uint32_t coloursUsed) {
  // The fourth word packs two 16-bit fields, one plane in the low half and the bit count in the
  // high half: 24 bits give 0x00180001.
  return Words({40, size.width, size.height, 1 | bitCount << 16, 0, 0, 0, 0, coloursUsed, 0});
}

Bytes MakeAvi(const TestClip& clip) {
  // The codec stays empty, which makes every frame a key frame under the plain tag.
  StoredClip stored{.size = clip.size,
                    .bitCount = clip.palette.empty() ? 24 : 8,
                    .palette = clip.palette,
                    .rate = clip.rate,
                    .scale = clip.scale};
  for (const std::vector<Pixel>& pixels : clip.frames) {
    stored.frames.push_back(StoreFrame(clip, pixels));
  }
  return MakeAviOfStoredFrames(stored);
}

Bytes MakeAviOfStoredFrames(const StoredClip& clip) {
  constexpr int kHasIndex = 0x10;
  constexpr int kKeyFrame = 0x10;
  const auto [width, height] = clip.size;
  const int64_t frameCount = std::ssize(clip.frames);
  const bool compressed = !clip.codec.empty();
  const std::string_view frameTag = compressed ? "00dc" : "00db";

  Bytes frames;
  Bytes index;
  int64_t frameSize = 0;
  for (const Bytes& frame : clip.frames) {
    // A chunk has 8 header bytes even around an empty frame, so `frames` is empty for the first
    // frame only.
    const int flags = compressed && !frames.empty() ? 0 : kKeyFrame;
    frameSize = std::max<int64_t>(frameSize, std::ssize(frame));
    // The offset counts from the "movi" tag, hence the 4, and must be taken before this frame is
    // appended. After a first frame of 12 bytes at offset 4, the second one is at 4 + 8 + 12 = 24.
    index =
        Join({index, AsBytes(frameTag), Words({flags, 4 + std::ssize(frames), std::ssize(frame)})});
    // Chunks start at even offsets, so an odd frame is followed by one zero byte that its stored
    // size leaves out.
    frames = Join({frames, Chunk(frameTag, frame), Bytes(frame.size() % 2)});
  }

  // The default rate of 15 and scale of 1 give 66666, rounded down. The rate must not be zero.
  const int64_t microsecondsPerFrame = int64_t{1'000'000} * clip.scale / clip.rate;
  const Bytes mainHeader = Words({microsecondsPerFrame, 0, 0, kHasIndex, frameCount, 0, 1,
                                  frameSize, width, height, 0, 0, 0, 0});
  const Bytes streamHeader = Join({AsBytes("vids"), AsBytes(compressed ? clip.codec : "DIB "),
                                   Words({0, 0, 0, clip.scale, clip.rate, 0, frameCount, frameSize,
                                          -1, 0, 0, width | height << 16})});
  Bytes format =
      Join({MakeDibHeader(clip.size, clip.bitCount, clip.palette.size()), AsRowView(clip.palette)});
  // Bytes 16 to 19 of the bitmap header name the compression; without a codec they stay 0, which
  // means uncompressed. The image size after them is that of the largest frame.
  std::ranges::copy(clip.codec, &format[16]);
  StoreLittle<uint32_t>(&format[20], frameSize);

  const Bytes stream = List("strl", Join({Chunk("strh", streamHeader), Chunk("strf", format)}));
  return Chunk("RIFF",
               Join({AsBytes("AVI "), List("hdrl", Join({Chunk("avih", mainHeader), stream})),
                     List("movi", frames), Chunk("idx1", index)}));
}

Bytes MakeFlatAvi(PixelSize size, std::span<const Pixel> frameColours) {
  TestClip clip{.size = size};
  for (const Pixel colour : frameColours)
    clip.frames.emplace_back(size.width * size.height, colour);
  return MakeAvi(clip);
}

}  // namespace loomcast
