/*
 * Opens uncompressed AVI clips by noting where the frames lie and reading their pixels on demand.
 * Load passes the chunks in file order to TakeChunk, which fills info_ from the main header and
 * the first video stream's header and format, then lists that stream's frames. DecodeFrame later
 * reads one of them through the same open reader_ and leaves the conversion to the base class.
 */
#include "platform/clip.h"

#include <string>

#include "platform/avi_chunks.h"

namespace loomcast {
namespace {

constexpr size_t kBitmapHeaderSize = 40;

/// Reads clips whose frames are plain bitmaps of 8, 16, 24 or 32 bits.
class UncompressedClip final : public Clip {
 public:
  bool Load(std::string_view path) {
    if (!reader_.Open(path)) return false;
    while (const std::optional<AviChunk> chunk = reader_.Next()) {
      if (!TakeChunk(*chunk)) return false;
    }
    info_.frameCount = static_cast<int>(frames_.size());
    // A clip without video opens too, with no frames.
    return hasMainHeader_;
  }

  std::span<const uint8_t> DecodeFrame(int frame) override {
    if (frame < 0 || frame >= info_.frameCount) return {};
    if (frames_[frame].size < PlainFrameSize()) return {};
    std::vector<uint8_t> stored(PlainFrameSize());
    if (!reader_.ReadAt(frames_[frame].offset, stored)) return {};
    return DecodePlainFrame(stored);
  }

 private:
  /// False when the chunk shows that the clip cannot be read.
  bool TakeChunk(const AviChunk& chunk) {
    const std::string& tag = chunk.tag;
    if (tag == "avih" && !hasMainHeader_) {
      const AviFields header = reader_.ReadFields(chunk);
      hasMainHeader_ = true;
      info_.rate = 1'000'000;
      // Microseconds per frame: 40000 means 1000000 / 40000 = 25 frames per second, until a video
      // stream's header replaces both values.
      info_.scale = header.Word(0);
      info_.width = header.Signed(32);
      info_.height = header.Signed(36);
    } else if (tag == "strh") {
      TakeStreamHeader(reader_.ReadFields(chunk));
    } else if (tag == "strf" && !videoNumber_.empty() && !info_.hasVideo) {
      // An audio format before the video stream finds videoNumber_ empty, and one after it finds
      // hasVideo set, so neither is taken for a bitmap header.
      return hasMainHeader_ && TakeVideoFormat(reader_.ReadFields(chunk));
    } else if (info_.hasVideo && (tag == videoNumber_ + "db" || tag == videoNumber_ + "dc")) {
      // An empty chunk repeats the frame before it.
      frames_.push_back(chunk.size == 0 && !frames_.empty() ? frames_.back() : chunk);
    }
    return true;
  }

  void TakeStreamHeader(const AviFields& header) {
    // Streams of other kinds count too: with sound first, video is number 1 and its frames are
    // tagged 01db or 01dc.
    const int number = streamCount_++;
    if (header.Tag(0) != "vids" || !videoNumber_.empty()) return;
    videoNumber_ = (number < 10 ? "0" : "") + std::to_string(number);
    info_.scale = header.Word(20);
    info_.rate = header.Word(24);
  }

  bool TakeVideoFormat(const AviFields& format) {
    if (format.size < kBitmapHeaderSize) return false;
    // Points into format, which outlives the call below; AdoptVideoFormat copies the colours it
    // keeps.
    const auto colourBytes = std::span(format.bytes).first(format.size).subspan(kBitmapHeaderSize);
    // The final size test turns away compressed frames and other bit counts, which
    // AdoptVideoFormat itself accepts.
    return AdoptVideoFormat({.width = format.Signed(4),
                             .height = format.Signed(8),
                             .bitCount = static_cast<int>(format.Half(14)),
                             .isCompressed = format.Word(16) != 0,
                             .coloursUsed = format.Word(32),
                             .colourBytes = colourBytes}) &&
           PlainFrameSize() > 0;
  }

  AviChunkReader reader_;
  bool hasMainHeader_ = false;
  int streamCount_ = 0;
  std::string videoNumber_;  ///< The two digits that the tags of its frames begin with.
  std::vector<AviChunk> frames_;
};

}  // namespace

std::unique_ptr<Clip> Clip::Open(std::string_view path) {
  auto clip = std::make_unique<UncompressedClip>();
  if (!clip->Load(path)) return nullptr;
  return clip;
}

}  // namespace loomcast
