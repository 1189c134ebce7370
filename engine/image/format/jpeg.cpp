#include "engine/image/format/jpeg.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#ifdef __SSE2__
#include <immintrin.h>
#define LOOMCAST_STREAMS_ROWS 1
#endif

// libjpeg's headers need <cstdio> first, and in this order.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "engine/core/byte_order.h"
#include "engine/core/cache_line.h"

namespace loomcast {
namespace {

constexpr int kQuality = 95;
constexpr size_t kBufferSize = 16384;

/// The decoder leaves its fast path for the last few kilobytes of what it has been given, so after
/// a first read of `kBufferSize`, as much as a header needs, the rest of the file is read in one,
/// up to this.
constexpr size_t kMaxReadSize = 4 << 20;

/// Every scan of a progressive file costs a pass over the picture, however few bytes it has. Real
/// files have about ten.
constexpr int kMaxScans = 256;

/// Takes the place of the library's error handling, which prints and then ends the process.
class ErrorTrap : public jpeg_error_mgr {
 public:
  ErrorTrap() {
    jpeg_std_error(this);
    error_exit = Fail;
    emit_message = [](j_common_ptr library, int /*level*/) {
      // The library only warns when a scan's data runs out, and makes the rest up.
      if (library->err->msg_code == JWRN_HIT_MARKER) Fail(library);
    };
  }

  /// False when the library gave up, in these calls or earlier ones. The jump out of `calls` runs
  /// no destructors, so nothing in it may need one.
  template <typename Calls>
  bool Run(Calls calls) {
    if (failed_) return false;
    if (setjmp(exit_) != 0) {
      failed_ = true;
      return false;
    }
    calls();
    return true;
  }

  bool HasFailed() const { return failed_; }

  [[noreturn]] static void Fail(j_common_ptr library) {
    std::longjmp(static_cast<ErrorTrap*>(library->err)->exit_, 1);
  }

 private:
  std::jmp_buf exit_;
  bool failed_ = false;
};

class StreamSource : public jpeg_source_mgr {
 public:
  explicit StreamSource(ImageStream& stream) : jpeg_source_mgr{}, stream_(stream) {
    init_source = term_source = [](j_decompress_ptr) {};
    fill_input_buffer = [](j_decompress_ptr library) -> boolean {
      static_cast<StreamSource*>(library->src)->Fill();
      return TRUE;
    };
    skip_input_data = [](j_decompress_ptr library, long count) {
      if (count > 0) static_cast<StreamSource*>(library->src)->Skip(static_cast<size_t>(count));
    };
    resync_to_restart = jpeg_resync_to_restart;
  }

 private:
  void Fill() {
    const std::span<uint8_t> buffer = NextBuffer();
    next_input_byte = buffer.data();
    bytes_in_buffer = stream_.ReadUpTo(buffer);
    if (bytes_in_buffer == 0) {
      // The decoder reads ahead, so a file that lacks only its end marker is still whole.
      buffer[0] = 0xFF;
      buffer[1] = JPEG_EOI;
      bytes_in_buffer = 2;
    }
  }

  /// The first read fills the header's buffer; later ones take the rest of the file in one, when
  /// memory allows, and else go on a header's buffer at a time.
  std::span<uint8_t> NextBuffer() {
    if (!started_) {
      started_ = true;
      return first_;
    }
    const auto size = static_cast<size_t>(
        std::clamp<int64_t>(stream_.Size() - stream_.Position(), kBufferSize, kMaxReadSize));
    if (size > capacity_) {
      // Allocated without throwing: the library's own frames lie between here and any handler.
      if (uint8_t* const grown = new (std::nothrow) uint8_t[size]) {
        rest_.reset(grown);
        capacity_ = size;
      }
    }
    if (!rest_) return first_;
    return {rest_.get(), std::min(size, capacity_)};
  }

  void Skip(size_t count) {
    const size_t buffered = std::min(count, bytes_in_buffer);
    next_input_byte += buffered;
    bytes_in_buffer -= buffered;
    stream_.Skip(static_cast<int64_t>(count - buffered));
  }

  ImageStream& stream_;
  std::array<uint8_t, kBufferSize> first_;
  std::unique_ptr<uint8_t[]> rest_;
  size_t capacity_ = 0;
  bool started_ = false;
};

class StreamDestination : public jpeg_destination_mgr {
 public:
  explicit StreamDestination(ImageStream& stream) : jpeg_destination_mgr{}, stream_(stream) {
    init_destination = [](j_compress_ptr library) { Of(library).Drain(0); };
    empty_output_buffer = [](j_compress_ptr library) -> boolean {
      Of(library).Drain(kBufferSize);
      return TRUE;
    };
    term_destination = [](j_compress_ptr library) {
      Of(library).Drain(kBufferSize - Of(library).free_in_buffer);
    };
  }

 private:
  static StreamDestination& Of(j_compress_ptr library) {
    return *static_cast<StreamDestination*>(library->dest);
  }

  void Drain(size_t count) {
    stream_.Write({buffer_.data(), count});
    next_output_byte = buffer_.data();
    free_in_buffer = buffer_.size();
  }

  ImageStream& stream_;
  std::array<uint8_t, kBufferSize> buffer_;
};

/// The colour bytes of a pixel read as a little-endian word.
constexpr uint32_t kColourBits = 0xFFFFFF;

/// Clears the alpha of the pixel at `pixel`, which the library sets to 255.
inline void ClearPixelAlpha(uint8_t* pixel) {
  StoreLittle<uint32_t>(pixel, LoadLittle<uint32_t>(pixel) & kColourBits);
}

/// Clears the alpha of the colour pixels in `row`.
void ClearAlphaPortably(std::span<uint8_t> row) {
  uint8_t* const bytes = row.data();
  // Blocks of a fixed size become vector instructions.
  constexpr size_t kBlockSize = 32;
  size_t done = 0;
  for (; done + kBlockSize <= row.size(); done += kBlockSize) {
    for (size_t i = 0; i < kBlockSize; i += sizeof(Pixel)) ClearPixelAlpha(bytes + done + i);
  }
  for (; done < row.size(); done += sizeof(Pixel)) ClearPixelAlpha(bytes + done);
}

#ifdef LOOMCAST_STREAMS_ROWS

/// Whether the processor has 32-byte integer vectors, as the library then uses them too.
bool HasWideVectors() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}

/// Clears the alpha of `row` with 32-byte vectors. A row still in the cache is cleared as fast as
/// it can be loaded and stored, so vectors of twice the width take half the time.
__attribute__((target("avx2"))) void ClearAlphaWide(std::span<uint8_t> row) {
  uint8_t* const bytes = row.data();
  const __m256i colour = _mm256_set1_epi32(kColourBits);
  // Two vectors a step, as the loop's own counting would otherwise cost as much as its work.
  constexpr size_t kStep = 2 * sizeof(__m256i);
  size_t done = 0;
  for (; done + kStep <= row.size(); done += kStep) {
    auto* const pixels = reinterpret_cast<__m256i*>(bytes + done);
    const __m256i first = _mm256_loadu_si256(pixels);
    const __m256i second = _mm256_loadu_si256(pixels + 1);
    _mm256_storeu_si256(pixels, _mm256_and_si256(first, colour));
    _mm256_storeu_si256(pixels + 1, _mm256_and_si256(second, colour));
  }
  // The last pixels here, not in the narrower code: the compiler clears the upper halves of the
  // vector registers only on return, and the narrower code would run slower with them set.
  for (; done < row.size(); done += sizeof(Pixel)) ClearPixelAlpha(bytes + done);
}

#endif

/// Clears the alpha of `row` with the widest vectors the processor has.
void ClearAlpha(std::span<uint8_t> row) {
#ifdef LOOMCAST_STREAMS_ROWS
  if (HasWideVectors()) return ClearAlphaWide(row);
#endif
  ClearAlphaPortably(row);
}

// The library writes a row that starts on a boundary of its widest vectors with stores that bypass
// the cache, so that clearing the alpha afterwards would read the whole picture back from memory.
// Such rows are decoded into a row of the reader's own instead, which stays in the cache, and
// copied into place with their alpha cleared by stores that bypass the cache in the same way.

#ifdef LOOMCAST_STREAMS_ROWS

/// A load can be held up by an earlier store whose address agrees with it in its low 12 bits.
constexpr uintptr_t kAliasingSpan = 4096;

bool IsOnBoundary(const uint8_t* byte, uintptr_t boundary) {
  return reinterpret_cast<uintptr_t>(byte) % boundary == 0;
}

/// Whether the library would write a row that starts at `row` past the cache: when it starts on a
/// boundary of the library's widest vectors.
bool IsStreamed(const uint8_t* row) {
  return IsOnBoundary(row, HasWideVectors() ? sizeof(__m256i) : sizeof(__m128i));
}

/// Copies the colour pixels of `source` to `destination`, `size` bytes, with alpha 0.
void CopyClearingAlpha(const uint8_t* source, uint8_t* destination, size_t size) {
  for (size_t i = 0; i < size; i += sizeof(Pixel)) {
    StoreLittle<uint32_t>(destination + i, LoadLittle<uint32_t>(source + i) & kColourBits);
  }
}

/// Streams `size` bytes of colour pixels from `source` to `destination`, whole cache lines, with
/// alpha 0.
void StreamLines(const uint8_t* source, uint8_t* destination, size_t size) {
  const __m128i colour = _mm_set1_epi32(kColourBits);
  for (size_t done = 0; done < size; done += sizeof(__m128i)) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + done));
    _mm_stream_si128(reinterpret_cast<__m128i*>(destination + done), _mm_and_si128(pixels, colour));
  }
}

/// `StreamLines` with 32-byte vectors, a cache line a step.
__attribute__((target("avx2"))) void StreamLinesWide(const uint8_t* source, uint8_t* destination,
                                                     size_t size) {
  const __m256i colour = _mm256_set1_epi32(kColourBits);
  for (size_t done = 0; done < size; done += kCacheLineSize) {
    const auto* const from = reinterpret_cast<const __m256i*>(source + done);
    auto* const to = reinterpret_cast<__m256i*>(destination + done);
    const __m256i first = _mm256_loadu_si256(from);
    const __m256i second = _mm256_loadu_si256(from + 1);
    _mm256_stream_si256(to, _mm256_and_si256(first, colour));
    _mm256_stream_si256(to + 1, _mm256_and_si256(second, colour));
  }
}

/// Copies the colour pixels of `source` into `row`, which starts on a vector boundary, with alpha
/// 0. Whole cache lines bypass the cache; the part lines at either end go through it, for memory
/// would have to merge them with what is there.
void StreamClearingAlpha(const uint8_t* source, std::span<uint8_t> row) {
  uint8_t* const bytes = row.data();
  const size_t toLine =
      (kCacheLineSize - reinterpret_cast<uintptr_t>(bytes) % kCacheLineSize) % kCacheLineSize;
  const size_t firstLine = std::min(row.size(), toLine);
  const size_t lineEnd = firstLine + (row.size() - firstLine) / kCacheLineSize * kCacheLineSize;
  CopyClearingAlpha(source, bytes, firstLine);
  (HasWideVectors() ? StreamLinesWide : StreamLines)(source + firstLine, bytes + firstLine,
                                                     lineEnd - firstLine);
  CopyClearingAlpha(source + lineEnd, bytes + lineEnd, row.size() - lineEnd);
}

/// Streamed stores reach other threads in no particular order until this.
void FinishStreaming() { _mm_sfence(); }

#endif

}  // namespace

/// One pass of the decompressor over the file.
class JpegImageFile::Reader {
 public:
  explicit Reader(ImageStream& stream) : source_(stream) {
    library_.err = &trap_;
    progress_.progress_monitor = [](j_common_ptr library) {
      if (reinterpret_cast<j_decompress_ptr>(library)->input_scan_number > kMaxScans) {
        ErrorTrap::Fail(library);
      }
    };
  }
  ~Reader() {
    jpeg_destroy_decompress(&library_);
#ifdef LOOMCAST_STREAMS_ROWS
    FinishStreaming();
#endif
  }

  bool ReadHeader() {
    return trap_.Run([this] {
      jpeg_create_decompress(&library_);
      library_.src = &source_;
      library_.progress = &progress_;
      jpeg_read_header(&library_, /*require_image=*/TRUE);
    });
  }

  /// Nothing for a file that is neither grey nor three-component colour, or is too short.
  std::optional<ImageFileInfo> Describe(int64_t fileSize) const {
    const int components = library_.num_components;
    if ((components != 1 && components != 3) || library_.arith_code) return std::nullopt;

    // A Huffman-coded block takes at least one bit.
    int64_t blocks = 0;
    for (const jpeg_component_info& component : std::span(library_.comp_info, components)) {
      blocks += int64_t{component.width_in_blocks} * component.height_in_blocks;
    }
    if (blocks > fileSize * 8) return std::nullopt;

    return ImageFileInfo{
        {static_cast<int>(library_.image_width), static_cast<int>(library_.image_height)},
        components == 3 ? PixelCode::Rgb32 : PixelCode::Grey8};
  }

  bool CanReach(int row) const { return !trap_.HasFailed() && row >= nextRow_; }

#ifdef LOOMCAST_STREAMS_ROWS
  /// A row of four-byte pixels to decode into before copying them to `destination`, which starts
  /// on a vector boundary. It starts a pixel past `destination` in the low 12 bits of its address,
  /// so that the loads of the copy run ahead of its stores without waiting for them, and so on no
  /// vector boundary: the library keeps it in the cache. Empty when memory is short.
  std::span<uint8_t> CachedRowFor(const uint8_t* destination) {
    const size_t size = size_t{library_.image_width} * sizeof(Pixel);
    if (!cachedRow_) {
      // Allocated without throwing, as a reader short of memory can still decode straight.
      cachedRow_.reset(new (std::nothrow) uint8_t[kAliasingSpan + size]);
      if (!cachedRow_) return {};
    }
    const uintptr_t wanted = reinterpret_cast<uintptr_t>(destination) + sizeof(Pixel);
    const uintptr_t start =
        (wanted - reinterpret_cast<uintptr_t>(cachedRow_.get())) % kAliasingSpan;
    return {cachedRow_.get() + start, size};
  }
#endif

  /// Decodes on to `row`, whose pixels `buffer` holds.
  bool ReadRow(int row, std::span<uint8_t> buffer) {
    // The header was read anew when starting over, and the buffer was sized for the first one.
    const bool colour = library_.num_components == 3;
    const size_t pixelSize = colour ? sizeof(Pixel) : 1;
    if (buffer.size() != library_.image_width * pixelSize) return false;

    JSAMPROW pixels = buffer.data();
    return trap_.Run([&] {
      if (nextRow_ == 0) {
        library_.out_color_space = colour ? JCS_EXT_BGRX : JCS_GRAYSCALE;
        jpeg_start_decompress(&library_);
      }
      for (; nextRow_ <= row; ++nextRow_) jpeg_read_scanlines(&library_, &pixels, 1);
    });
  }

 private:
  ErrorTrap trap_;
  StreamSource source_;
  jpeg_progress_mgr progress_{};
  jpeg_decompress_struct library_{};
  int nextRow_ = 0;
  std::unique_ptr<uint8_t[]> cachedRow_;
};

/// One pass of the compressor.
class JpegImageFile::Writer {
 public:
  explicit Writer(ImageStream& stream) : destination_(stream) { library_.err = &trap_; }
  ~Writer() { jpeg_destroy_compress(&library_); }

  bool Start(PixelSize size, bool colour) {
    return trap_.Run([&] {
      jpeg_create_compress(&library_);
      library_.dest = &destination_;
      library_.image_width = size.width;
      library_.image_height = size.height;
      library_.input_components = colour ? 4 : 1;
      library_.in_color_space = colour ? JCS_EXT_BGRX : JCS_GRAYSCALE;
      jpeg_set_defaults(&library_);
      jpeg_set_quality(&library_, kQuality, /*force_baseline=*/TRUE);
      jpeg_start_compress(&library_, /*write_all_tables=*/TRUE);
    });
  }

  int NextRow() const { return static_cast<int>(library_.next_scanline); }

  bool WriteRow(RowView pixels) {
    JSAMPROW row = const_cast<uint8_t*>(pixels.data());  // The library only reads it.
    return trap_.Run([&] { jpeg_write_scanlines(&library_, &row, 1); });
  }

  bool Finish() {
    return trap_.Run([this] { jpeg_finish_compress(&library_); });
  }

 private:
  ErrorTrap trap_;
  StreamDestination destination_;
  jpeg_compress_struct library_{};
};

JpegImageFile::JpegImageFile(std::string_view fileName)
    : RowImageFile(fileName, TransferFlag::TopDown) {}

JpegImageFile::~JpegImageFile() { Close(); }

ImageStatus JpegImageFile::Close() {
  const ImageStatus status = RowImageFile::Close();
  reader_.reset();
  writer_.reset();
  return status;
}

bool JpegImageFile::RestartReader() {
  stream_.Seek(0);
  reader_.reset();  // First, so that two progressive pictures are never held at once.
  reader_ = std::make_unique<Reader>(stream_);
  return reader_->ReadHeader();
}

ImageStatus JpegImageFile::CheckSignature() {
  return RestartReader() ? ImageStatus::Done : ImageStatus::CannotOpen;
}

ImageStatus JpegImageFile::ReadHeader(ImageFileInfo& info) {
  if (!RestartReader()) return ImageStatus::CannotOpen;
  const std::optional<ImageFileInfo> described = reader_->Describe(stream_.Size());
  if (!described) return ImageStatus::NotThisFormat;
  info = *described;
  SetImageFileMode(TransferFlag::TopDown);
  return ImageStatus::Done;
}

ImageStatus JpegImageFile::ReadRows(int firstRow, int count, RowBuffer buffer,
                                    const PixelFormat& format) {
  if (format.Code() != PixelCode::Argb32 && format.Code() != PixelCode::Grey8) {
    return ImageStatus::BadArguments;
  }
  if (!reader_) return ImageStatus::CannotOpen;
  return RowImageFile::ReadRows(firstRow, count, buffer, format);
}

bool JpegImageFile::DecodeRow(int row, RowBuffer pixels) {
  if (!reader_->CanReach(row) && !RestartReader()) return false;
  if (Info().format.Code() == PixelCode::Grey8) return reader_->ReadRow(row, pixels);

#ifdef LOOMCAST_STREAMS_ROWS
  if (IsStreamed(pixels.data())) {
    if (const std::span<uint8_t> cached = reader_->CachedRowFor(pixels.data()); !cached.empty()) {
      // The cached row is a whole picture row, and is copied whole.
      if (cached.size() != pixels.size() || !reader_->ReadRow(row, cached)) return false;
      StreamClearingAlpha(cached.data(), pixels);
      if (row + 1 == Info().size.height) FinishStreaming();
      return true;
    }
  }
#endif
  // Straight into place: the row is still in the cache when its alpha is cleared.
  if (!reader_->ReadRow(row, pixels)) return false;
  ClearAlpha(pixels);
  return true;
}

ImageStatus JpegImageFile::BeginFile() {
  SetImageFileMode(TransferFlag::TopDown);
  writer_ = std::make_unique<Writer>(stream_);
  return writer_->Start(Info().size, Info().format.Code() == PixelCode::Rgb32)
             ? ImageStatus::Done
             : ImageStatus::CannotOpen;
}

ImageStatus JpegImageFile::WriteRows(int firstRow, int count, RowView rows,
                                     const PixelFormat& format) {
  // Only the colour bytes of 32-bit pixels are read.
  if (format.Code() != PixelCode::Argb32 && format.Code() != PixelCode::Rgb32) {
    return ImageStatus::NotThisFormat;
  }
  return RowImageFile::WriteRows(firstRow, count, rows, format);
}

ImageStatus JpegImageFile::EncodeRow(int row, RowView pixels) {
  if (row != writer_->NextRow()) return ImageStatus::BadArguments;
  return writer_->WriteRow(pixels) ? ImageStatus::Done : ImageStatus::WriteFailure;
}

ImageStatus JpegImageFile::FinishFile() {
  return writer_->Finish() ? ImageStatus::Done : ImageStatus::WriteFailure;
}

}  // namespace loomcast
