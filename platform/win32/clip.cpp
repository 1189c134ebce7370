#include "platform/clip.h"

#include <windows.h>

#include <vfw.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/avi_chunks.h"

namespace loomcast {
namespace {

class VideoForWindowsClip final : public Clip {
 public:
  VideoForWindowsClip() { AVIFileInit(); }
  VideoForWindowsClip(const VideoForWindowsClip&) = delete;
  VideoForWindowsClip& operator=(const VideoForWindowsClip&) = delete;

  ~VideoForWindowsClip() override {
    if (decoder_) AVIStreamGetFrameClose(decoder_);
    if (stream_) AVIStreamRelease(stream_);
    if (file_) AVIFileRelease(file_);
    AVIFileExit();
  }

  bool Load(const std::string& path) {
    if (!LooksSound(path)) return false;
    PAVIFILE file = nullptr;
    if (AVIFileOpenA(&file, path.c_str(), OF_SHARE_DENY_WRITE, nullptr) != AVIERR_OK) return false;
    file_ = file;
    AVIFILEINFOA fileInfo{};
    if (AVIFileInfoA(file_, &fileInfo, sizeof fileInfo) != AVIERR_OK) return false;
    info_.width = static_cast<int>(fileInfo.dwWidth);
    info_.height = static_cast<int>(fileInfo.dwHeight);
    info_.rate = fileInfo.dwRate;
    info_.scale = fileInfo.dwScale;

    PAVISTREAM stream = nullptr;
    if (AVIFileGetStream(file_, &stream, streamtypeVIDEO, 0) != AVIERR_OK) return true;
    stream_ = stream;
    return LoadVideoStream();
  }

  std::span<const uint8_t> DecodeFrame(int frame) override {
    if (!stream_) {
      OutputDebugStringA("Unable to open the AVI video stream.\n");
      return {};
    }
    if (PlainFrameSize() > 0) return ReadPlainFrame(frame);
    if (!decoder_ && CouldHoldAFrame()) OpenDecoder();
    if (!decoder_) return {};

    // The frame is a packed bitmap, and a decompressor may give another kind than was asked for.
    const auto* header = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(decoder_, frame));
    if (!header || header->biWidth != info_.width || header->biHeight != info_.height ||
        header->biBitCount != info_.bitsPerPixel || header->biCompression != BI_RGB ||
        header->biClrUsed > kMaxColours) {
      return {};
    }
    const DWORD colours =
        header->biBitCount == 8 && header->biClrUsed == 0 ? kMaxColours : header->biClrUsed;
    return {reinterpret_cast<const uint8_t*>(header) + header->biSize + colours * sizeof(RGBQUAD),
            info_.Stride() * info_.height};
  }

 private:
  static constexpr DWORD kMaxColours = 256;
  static constexpr LONG kMaxFormatSize = 1 << 20;

  bool LooksSound(std::string_view path) {
    AviChunkReader reader;
    if (!reader.Open(path)) return false;
    fileSize_ = reader.FileSize();
    return true;
  }

  bool LoadVideoStream() {
    // The file's own rate is derived from whole microseconds per frame; the stream's is exact.
    AVISTREAMINFOA streamInfo{};
    if (AVIStreamInfoA(stream_, &streamInfo, sizeof streamInfo) != AVIERR_OK) return false;
    info_.rate = streamInfo.dwRate;
    info_.scale = streamInfo.dwScale;
    info_.frameCount = std::max<LONG>(AVIStreamLength(stream_), 0);

    LONG size = 0;
    BITMAPINFOHEADER header{};
    if (AVIStreamReadFormat(stream_, 0, nullptr, &size) != AVIERR_OK ||
        size < LONG{sizeof header} || size > kMaxFormatSize) {
      return false;
    }
    std::vector<uint8_t> format(size);
    if (AVIStreamReadFormat(stream_, 0, format.data(), &size) != AVIERR_OK) return false;
    std::memcpy(&header, format.data(), sizeof header);
    return AdoptVideoFormat({.width = header.biWidth,
                             .height = header.biHeight,
                             .bitCount = header.biBitCount,
                             .isCompressed = header.biCompression != BI_RGB,
                             .coloursUsed = header.biClrUsed,
                             .colourBytes = std::span(format).subspan(sizeof header)});
  }

  /// The frame decoder would hand such a frame on unchecked, however short, and knows no top-down
  /// ones.
  std::span<const uint8_t> ReadPlainFrame(int frame) {
    // An empty frame repeats the one before it.
    LONG size = 0;
    while (AVIStreamSampleSize(stream_, frame, &size) == AVIERR_OK && size == 0 && frame > 0) {
      --frame;
    }
    if (size < static_cast<int64_t>(PlainFrameSize()) || size > fileSize_) return {};

    std::vector<uint8_t> stored(size);
    if (AVIStreamRead(stream_, frame, 1, stored.data(), size, nullptr, nullptr) != AVIERR_OK) {
      return {};
    }
    return DecodePlainFrame(stored);
  }

  /// A decompressor allocates on the word of the header, and makes up what the data lacks. We let
  /// any file have a screenful, and more only at a ratio that flat pictures might reach.
  bool CouldHoldAFrame() const {
    constexpr int64_t kScreenful = 2048 * 2048;
    constexpr int64_t kMaxPixelsPerByte = 1024;
    return int64_t{info_.width} * info_.height <= kScreenful + fileSize_ * kMaxPixelsPerByte;
  }

  void OpenDecoder() {
    // An 8-bit format is read together with the colours that follow it.
    struct {
      BITMAPINFOHEADER header;
      std::array<uint8_t, kMaxColours * sizeof(RGBQUAD)> colours;
    } wanted{};
    wanted.header.biSize = sizeof wanted.header;
    wanted.header.biWidth = info_.width;
    wanted.header.biHeight = info_.height;
    wanted.header.biPlanes = 1;
    wanted.header.biBitCount = static_cast<WORD>(info_.bitsPerPixel);
    wanted.header.biCompression = BI_RGB;
    wanted.header.biSizeImage = static_cast<DWORD>(info_.Stride() * info_.height);
    wanted.header.biClrUsed = static_cast<DWORD>(info_.colourTable.size() / sizeof(RGBQUAD));
    std::ranges::copy(info_.colourTable, wanted.colours.begin());
    decoder_ = AVIStreamGetFrameOpen(stream_, &wanted.header);
  }

  PAVIFILE file_ = nullptr;
  PAVISTREAM stream_ = nullptr;
  PGETFRAME decoder_ = nullptr;
  int64_t fileSize_ = 0;
};

}  // namespace

std::unique_ptr<Clip> Clip::Open(std::string_view path) {
  auto clip = std::make_unique<VideoForWindowsClip>();
  if (!clip->Load(std::string(path))) return nullptr;
  return clip;
}

}  // namespace loomcast
