/*
 * Packs and unpacks runs of equal pixels for TGA and of equal bytes for PCX. The encoders finish
 * their packets within each row. The decoders also accept packets that cross rows, keeping the
 * unused rest in members between calls, so rows must be decoded in order from a stream that nobody
 * else moves.
 */
#include "engine/image/format/run_length.h"

#include <algorithm>
#include <cstring>

namespace loomcast {
namespace {

constexpr uint8_t kTgaRunMark = 0x80;
constexpr size_t kTgaMaxPacketPixels = 128;

constexpr uint8_t kPcxRunMark = 0xC0;
constexpr size_t kPcxMaxRun = 63;

}  // namespace

void PixelRleCodec::Encode(std::span<const uint8_t> row, ImageStream& stream) {
  const size_t width = row.size() / bytesPerPixel_;
  const auto pixels = [&](size_t first, size_t count) {
    return row.subspan(first * bytesPerPixel_, count * bytesPerPixel_);
  };
  const auto equalsNext = [&](size_t x) {
    return x + 1 < width && std::ranges::equal(pixels(x, 1), pixels(x + 1, 1));
  };

  for (size_t x = 0; x < width;) {
    const size_t limit = std::min(width - x, kTgaMaxPacketPixels);
    size_t count = 1;
    // The low seven bits hold the count less one: pixels A A A B become 0x82 A, then 0x00 B.
    if (equalsNext(x)) {
      while (count < limit && equalsNext(x + count - 1)) ++count;
      stream.WriteByte(static_cast<uint8_t>(kTgaRunMark | (count - 1)));
      stream.Write(pixels(x, 1));
    } else {
      while (count < limit && !equalsNext(x + count)) ++count;
      // A literal packet stops before a pixel that equals its successor, leaving it to start a
      // run: A B C C gives 0x01 A B, then 0x81 C.
      stream.WriteByte(static_cast<uint8_t>(count - 1));
      stream.Write(pixels(x, count));
    }
    x += count;
  }
}

bool PixelRleCodec::Decode(ImageStream& stream, std::span<uint8_t> row) {
  switch (bytesPerPixel_) {
    case 1:
      return DecodePixels<1>(stream, row);
    case 2:
      return DecodePixels<2>(stream, row);
    case 3:
      return DecodePixels<3>(stream, row);
    default:
      return DecodePixels<4>(stream, row);
  }
}

// The pixel size is a template argument so that each copy below has a constant length.
template <size_t kPixelSize>
bool PixelRleCodec::DecodePixels(ImageStream& stream, std::span<uint8_t> row) {
  while (row.size() >= kPixelSize) {
    // Open the next packet.
    if (pixelsLeft_ == 0) {
      const std::optional<uint8_t> packet = stream.ReadByte();
      if (!packet) return false;
      isRun_ = (*packet & kTgaRunMark) != 0;
      // The remainder drops the run bit: 0x82 gives 2 + 1 = 3 pixels.
      pixelsLeft_ = *packet % kTgaMaxPacketPixels + 1;
      if (isRun_ && !stream.Read({runPixel_.data(), kPixelSize})) return false;
    }

    // Hand out as much of it as the row takes.
    const size_t count = std::min(pixelsLeft_, row.size() / kPixelSize);
    if (isRun_) {
      const std::array<uint8_t, 4> pixel = runPixel_;  // A copy, so that it stays in a register.
      for (size_t i = 0; i < count; ++i) {
        std::memcpy(&row[i * kPixelSize], pixel.data(), kPixelSize);
      }
    } else if (!stream.Read(row.first(count * kPixelSize))) {
      return false;
    }
    // What the row could not take stays for the next call: a packet of 5 with room for 3 leaves 2.
    pixelsLeft_ -= count;
    row = row.subspan(count * kPixelSize);
  }
  return true;
}

int64_t PixelRleCodec::MaxDecodedBytes(int64_t storedBytes) const {
  const auto pixelSize = static_cast<int64_t>(bytesPerPixel_);
  // The best case is all full runs: at 3 bytes per pixel, 4 stored bytes give 384.
  return storedBytes / (1 + pixelSize) * int64_t{kTgaMaxPacketPixels} * pixelSize;
}

void PcxRleCodec::Encode(std::span<const uint8_t> row, ImageStream& stream) {
  while (!row.empty()) {
    const uint8_t value = row.front();
    const size_t limit = std::min(row.size(), kPcxMaxRun);
    size_t count = 1;
    while (count < limit && row[count] == value) ++count;
    // A lone byte from 0xC0 up needs a count as well, or it would be read as one: 0xC5 is stored
    // as 0xC1 0xC5.
    if (count > 1 || value >= kPcxRunMark) {
      stream.WriteByte(static_cast<uint8_t>(kPcxRunMark | count));
    }
    stream.WriteByte(value);
    row = row.subspan(count);
  }
}

bool PcxRleCodec::Decode(ImageStream& stream, std::span<uint8_t> row) {
  while (!row.empty()) {
    if (repeatsLeft_ == 0) {
      const std::optional<uint8_t> packet = stream.ReadByte();
      if (!packet) return false;
      if (*packet < kPcxRunMark) {
        row.front() = *packet;
        row = row.subspan(1);
        continue;
      }
      const std::optional<uint8_t> value = stream.ReadByte();
      if (!value) return false;
      // A count of 0 writes nothing, and the loop goes on to the next packet.
      repeatsLeft_ = *packet & kPcxMaxRun;
      value_ = *value;
    }
    const size_t count = std::min(repeatsLeft_, row.size());
    std::fill_n(row.begin(), count, value_);
    repeatsLeft_ -= count;
    row = row.subspan(count);
  }
  return true;
}

int64_t PcxRleCodec::MaxDecodedBytes(int64_t storedBytes) const {
  // Two bytes make 63 at best and an odd one stands for itself, so 5 bytes give up to 127.
  return storedBytes / 2 * int64_t{kPcxMaxRun} + storedBytes % 2;
}

}  // namespace loomcast
