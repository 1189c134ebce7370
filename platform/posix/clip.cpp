#include "platform/clip.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "platform/file.h"

namespace loomcast {
namespace {

constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kBitmapHeaderSize = 40;
constexpr size_t kMaxFormatSize = kBitmapHeaderSize + 256 * 4;

/// The start of a chunk, read as little-endian fields. Fields beyond its end are 0.
struct Fields {
  std::string_view Tag(size_t offset) const {
    return {reinterpret_cast<const char*>(&bytes[offset]), 4};
  }
  uint32_t Half(size_t offset) const { return bytes[offset] | bytes[offset + 1] << 8; }
  uint32_t Word(size_t offset) const { return Half(offset) | Half(offset + 2) << 16; }
  int32_t Signed(size_t offset) const { return static_cast<int32_t>(Word(offset)); }

  std::array<uint8_t, kMaxFormatSize> bytes{};
  size_t size = 0;
};

struct Chunk {
  int64_t offset = 0;  ///< Of its data.
  uint32_t size = 0;
};

/// Reads clips whose frames are plain bitmaps of 8, 16, 24 or 32 bits.
class UncompressedClip final : public Clip {
 public:
  bool Load(std::string_view path) {
    if (!file_.Open(path, FileAccess::Read)) return false;
    const int64_t fileSize = file_.Length().value_or(0);
    const Fields start = ReadFields({0, 12});
    if (start.Tag(0) != "RIFF" || start.Tag(8) != "AVI ") return false;

    // Stepping into every list visits all chunks in file order, without recursion.
    for (int64_t offset = 0; offset + int64_t{kChunkHeaderSize} <= fileSize;) {
      const Fields header = ReadFields({offset, kChunkHeaderSize});
      const Chunk chunk{offset + int64_t{kChunkHeaderSize}, header.Word(4)};
      const std::string_view tag = header.Tag(0);
      const bool isList = tag == "RIFF" || tag == "LIST";
      if (!isList && chunk.offset + chunk.size > fileSize) break;
      if (!isList && !TakeChunk(tag, chunk)) return false;
      offset = chunk.offset + (isList ? 4 : int64_t{chunk.size} + chunk.size % 2);
    }
    info_.frameCount = static_cast<int>(frames_.size());
    return hasMainHeader_;
  }

  std::span<const uint8_t> DecodeFrame(int frame) override {
    if (frame < 0 || frame >= info_.frameCount) return {};
    const size_t storedStride = (static_cast<size_t>(info_.width) * storedBits_ + 31) / 32 * 4;
    const Chunk chunk = frames_[frame];
    if (chunk.size / storedStride < static_cast<size_t>(info_.height)) return {};
    if (!file_.Seek(chunk.offset)) return {};

    std::vector<uint8_t> stored(storedStride);
    decoded_.assign(info_.Stride() * info_.height, 0);
    for (int i = 0; i < info_.height; ++i) {
      if (file_.Read(stored) != stored.size()) return {};
      ConvertRow(stored, &decoded_[info_.Stride() * (topDown_ ? info_.height - 1 - i : i)]);
    }
    return decoded_;
  }

 private:
  Fields ReadFields(Chunk chunk) {
    Fields fields;
    const size_t wanted = std::min<size_t>(chunk.size, fields.bytes.size());
    if (file_.Seek(chunk.offset)) fields.size = file_.Read(std::span(fields.bytes).first(wanted));
    return fields;
  }

  /// False when the chunk shows that the clip cannot be read.
  bool TakeChunk(std::string_view tag, Chunk chunk) {
    if (tag == "avih" && !hasMainHeader_) {
      const Fields header = ReadFields(chunk);
      hasMainHeader_ = true;
      info_.rate = 1'000'000;
      info_.scale = header.Word(0);
      info_.width = header.Signed(32);
      info_.height = header.Signed(36);
    } else if (tag == "strh") {
      TakeStreamHeader(ReadFields(chunk));
    } else if (tag == "strf" && !videoNumber_.empty() && !info_.hasVideo) {
      return hasMainHeader_ && TakeVideoFormat(ReadFields(chunk));
    } else if (info_.hasVideo && (tag == videoNumber_ + "db" || tag == videoNumber_ + "dc")) {
      // An empty chunk repeats the frame before it.
      frames_.push_back(chunk.size == 0 && !frames_.empty() ? frames_.back() : chunk);
    }
    return true;
  }

  void TakeStreamHeader(const Fields& header) {
    const int number = streamCount_++;
    if (header.Tag(0) != "vids" || !videoNumber_.empty()) return;
    videoNumber_ = (number < 10 ? "0" : "") + std::to_string(number);
    info_.scale = header.Word(20);
    info_.rate = header.Word(24);
  }

  bool TakeVideoFormat(const Fields& format) {
    if (format.size < kBitmapHeaderSize) return false;
    const int64_t height = format.Signed(8);
    const bool isCompressed = format.Word(16) != 0;
    storedBits_ = format.Half(14);
    topDown_ = height < 0;
    if (isCompressed || std::abs(height) != info_.height ||
        (storedBits_ != 8 && storedBits_ != 16 && storedBits_ != 24 && storedBits_ != 32)) {
      return false;
    }
    return AdoptVideoFormat(
        {format.Signed(4), static_cast<int>(storedBits_), format.Word(32),
         std::span(format.bytes).first(format.size).subspan(kBitmapHeaderSize)});
  }

  void ConvertRow(std::span<const uint8_t> stored, uint8_t* decoded) const {
    const auto width = static_cast<size_t>(info_.width);
    if (storedBits_ == 16) {
      for (size_t x = 0; x < width; ++x) {
        const unsigned word = stored[2 * x] | stored[2 * x + 1] << 8;
        for (const unsigned shift : {0, 5, 10})
          *decoded++ = static_cast<uint8_t>(word >> shift << 3);
      }
    } else if (storedBits_ == 32) {
      for (size_t x = 0; x < width; ++x) decoded = std::copy_n(&stored[4 * x], 3, decoded);
    } else {
      std::ranges::copy(stored, decoded);
    }
  }

  File file_;
  bool hasMainHeader_ = false;
  int streamCount_ = 0;
  std::string videoNumber_;  ///< The two digits that the tags of its frames begin with.
  size_t storedBits_ = 0;
  bool topDown_ = false;
  std::vector<Chunk> frames_;
  std::vector<uint8_t> decoded_;
};

}  // namespace

std::unique_ptr<Clip> Clip::Open(std::string_view path) {
  auto clip = std::make_unique<UncompressedClip>();
  if (!clip->Load(path)) return nullptr;
  return clip;
}

}  // namespace loomcast
