#include "engine/image/format/lzw.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/core/byte_order.h"

namespace loomcast {
namespace {

constexpr unsigned kMaxCodeWidth = 12;
constexpr unsigned kTableSize = 1u << kMaxCodeWidth;

/// Bits of a literal in every TIFF strip and in the GIF files that we write.
constexpr unsigned kByteLiterals = 8;
constexpr unsigned kMinGifLiteralBits = 2;
constexpr size_t kGifSubBlockSize = 255;

/// No code yields more than a table's length of bytes, and such a code takes 12 bits.
int64_t MaxLzwOutput(int64_t storedBytes) { return storedBytes * 8 / kMaxCodeWidth * kTableSize; }

}  // namespace

/// Strings are kept in pieces of eight bytes, so that most codes are expanded by a single store
/// and no string is ever reversed on a stack.
template <LzwDialect kDialect>
class LzwDecoder {
 public:
  explicit LzwDecoder(unsigned literalBits) : literalBits_(literalBits) {
    for (unsigned code = 0; code < ClearCode(); ++code) {
      table_[code] = {.tail = {static_cast<uint8_t>(code)}, .head = 0, .length = 1};
    }
    Restart();
  }

  /// Begins a new stream of codes.
  void Restart() {
    width_ = literalBits_ + 1;
    newest_ = EndCode();
    bitPosition_ = bitEnd_ = 0;
    outputSize_ = 0;
  }

  bool Decode(ImageStream& stream, std::span<uint8_t> row) {
    while (!row.empty()) {
      const size_t count = std::min(row.size(), kBatchSize);
      if (!Expand(stream, count)) return false;
      std::memcpy(row.data(), output_.data(), count);
      outputSize_ -= count;
      std::memmove(output_.data(), output_.data() + count, outputSize_);
      row = row.subspan(count);
    }
    return true;
  }

 private:
  static constexpr size_t kPieceSize = 8;
  static constexpr size_t kBatchSize = 8192;
  static constexpr size_t kInputSize = 1024;

  struct Entry {
    std::array<uint8_t, kPieceSize> tail;  ///< The last piece, 1 to 8 bytes of it in use.
    uint16_t head;                         ///< The code of the whole pieces before it.
    uint16_t length;
  };

  unsigned ClearCode() const { return 1u << literalBits_; }
  unsigned EndCode() const { return ClearCode() + 1; }

  /// Decodes until `output_` holds at least `goal` bytes.
  ///
  /// After each code, the next entry is entered at once as the string plus its own first byte.
  /// That is right if the very next code names this entry; if not, the last byte is corrected as
  /// soon as it is known. After a clear code the end code's unused entry takes that correction,
  /// and with a full table the spare entry does.
  bool Expand(ImageStream& stream, size_t goal) {
    // The loop stores bytes, which may alias any member, so its state lives in locals.
    const unsigned clearCode = ClearCode();
    unsigned width = width_;
    unsigned newest = newest_;
    size_t bitPosition = bitPosition_;
    size_t size = outputSize_;
    uint8_t* guessedByte = &table_[newest].tail[(table_[newest].length - 1u) % kPieceSize];

    while (size < goal) {
      if (bitPosition + width > bitEnd_) [[unlikely]] {
        if (!Refill(stream, bitPosition / 8)) return false;
        bitPosition %= 8;
        continue;
      }
      const unsigned code = ReadCode(bitPosition, width);
      bitPosition += width;
      if (code - clearCode < 2 || code > newest) [[unlikely]] {
        if (code != clearCode) return false;
        width = literalBits_ + 1;
        newest = clearCode + 1;
        guessedByte = table_[newest].tail.data();
        continue;
      }

      // Write the string, last piece first.
      const unsigned length = table_[code].length;
      uint8_t* const string = &output_[size];
      const Entry* piece = &table_[code];
      for (size_t offset = (length - 1) & ~(kPieceSize - 1);; offset -= kPieceSize) {
        std::memcpy(string + offset, piece->tail.data(), kPieceSize);
        if (offset == 0) break;
        piece = &table_[piece->head];
      }
      size += length;
      const uint8_t firstByte = piece->tail[0];
      *guessedByte = firstByte;

      // Enter the next string.
      newest = std::min(newest + 1, kTableSize);
      Entry& entry = table_[newest];
      entry.tail = table_[code].tail;
      entry.head = length % kPieceSize == 0 ? static_cast<uint16_t>(code) : table_[code].head;
      entry.length = static_cast<uint16_t>(length + 1);
      guessedByte = &entry.tail[length % kPieceSize];
      *guessedByte = firstByte;
      constexpr unsigned kEarly = kDialect == LzwDialect::Tiff ? 1 : 0;
      if (newest + kEarly == 1u << width && width < kMaxCodeWidth) [[unlikely]] {
        ++width;
      }
    }

    width_ = width;
    newest_ = newest;
    bitPosition_ = bitPosition;
    outputSize_ = size;
    return true;
  }

  unsigned ReadCode(size_t bitPosition, unsigned width) const {
    const uint8_t* const bytes = &input_[bitPosition / 8];
    if constexpr (kDialect == LzwDialect::Tiff) {
      return (LoadBig<uint32_t>(bytes) << (bitPosition % 8)) >> (32 - width);
    } else {
      return (LoadLittle<uint32_t>(bytes) >> (bitPosition % 8)) & ((1u << width) - 1);
    }
  }

  /// Drops the first `usedBytes` of the input and appends at least one more byte.
  bool Refill(ImageStream& stream, size_t usedBytes) {
    const size_t kept = bitEnd_ / 8 - usedBytes;
    std::memmove(input_.data(), &input_[usedBytes], kept);
    size_t wanted = kInputSize - kept;
    if constexpr (kDialect == LzwDialect::Gif) wanted = stream.ReadByte().value_or(0);
    const size_t added = stream.ReadUpTo({&input_[kept], wanted});
    bitEnd_ = (kept + added) * 8;
    return added > 0;
  }

  unsigned literalBits_;
  unsigned width_ = 0;
  unsigned newest_ = 0;  ///< The highest code that may come next.
  size_t bitPosition_ = 0;
  size_t bitEnd_ = 0;
  size_t outputSize_ = 0;
  std::array<Entry, kTableSize + 1> table_{};
  std::array<uint8_t, kInputSize + sizeof(uint32_t)> input_{};
  std::array<uint8_t, kBatchSize + kTableSize + kPieceSize> output_{};
};

template <LzwDialect kDialect>
class LzwEncoder {
 public:
  void Begin(ImageStream& stream) {
    width_ = kByteLiterals + 1;
    current_ = kNoString;
    PutClearCode(stream);
  }

  void Add(std::span<const uint8_t> bytes, ImageStream& stream) {
    for (const uint8_t byte : bytes) {
      if (current_ == kNoString) {
        current_ = byte;
        continue;
      }
      const uint32_t key = current_ << 8 | byte;
      uint32_t& slot = FindSlot(key);
      if (slot != 0) {
        current_ = slot % kTableSize;
        continue;
      }
      if (nextCode_ < kTableSize) slot = key << kMaxCodeWidth | nextCode_;
      PutString(stream);
      current_ = byte;
    }
  }

  void Finish(ImageStream& stream) {
    if (current_ != kNoString) PutString(stream);
    PutCode(kEndCode, stream);
    // Our GIF data always ends in padding, a whole byte of it if need be.
    const bool padsWholeByte = kDialect == LzwDialect::Gif && blockSize_ > 0;
    if (bitCount_ > 0 || padsWholeByte) PutBits(0, 8 - bitCount_, stream);
    WriteBlock(stream);
  }

 private:
  static constexpr unsigned kClearCode = 1u << kByteLiterals;
  static constexpr unsigned kEndCode = kClearCode + 1;
  static constexpr unsigned kNoString = kClearCode;
  static constexpr unsigned kHashBits = 13;

  /// The slot that holds `key` (a string's code and one more byte), or the empty one where it goes.
  uint32_t& FindSlot(uint32_t key) {
    size_t index = (key * 0x9E3779B1u) >> (32 - kHashBits);
    while (slots_[index] != 0 && slots_[index] >> kMaxCodeWidth != key) {
      index = (index + 1) % slots_.size();
    }
    return slots_[index];
  }

  /// The value of `nextCode_` at which codes get wider, or the table starts afresh.
  unsigned WidthLimit() const {
    if constexpr (kDialect == LzwDialect::Gif) return (1u << width_) + 1;
    return std::min(1u << width_, kTableSize - 1);
  }

  /// Puts the current string and follows the decoder's table, which grows by one with every code.
  void PutString(ImageStream& stream) {
    PutCode(current_, stream);
    if (++nextCode_ < WidthLimit()) return;
    if (width_ < kMaxCodeWidth) {
      ++width_;
    } else {
      PutClearCode(stream);
    }
  }

  void PutClearCode(ImageStream& stream) {
    PutCode(kClearCode, stream);
    width_ = kByteLiterals + 1;
    nextCode_ = kEndCode + 1;
    slots_.fill(0);
  }

  void PutCode(unsigned code, ImageStream& stream) { PutBits(code, width_, stream); }

  void PutBits(unsigned value, unsigned count, ImageStream& stream) {
    constexpr bool kTopBitFirst = kDialect == LzwDialect::Tiff;
    bits_ = kTopBitFirst ? bits_ << count | value : bits_ | value << bitCount_;
    for (bitCount_ += count; bitCount_ >= 8;) {
      bitCount_ -= 8;
      block_[blockSize_++] = static_cast<uint8_t>(kTopBitFirst ? bits_ >> bitCount_ : bits_);
      if (!kTopBitFirst) bits_ >>= 8;
      if (blockSize_ == block_.size()) WriteBlock(stream);
    }
  }

  void WriteBlock(ImageStream& stream) {
    if (blockSize_ == 0) return;
    if constexpr (kDialect == LzwDialect::Gif) stream.WriteByte(static_cast<uint8_t>(blockSize_));
    stream.Write({block_.data(), blockSize_});
    blockSize_ = 0;
  }

  unsigned width_ = 0;
  unsigned nextCode_ = 0;
  unsigned current_ = kNoString;  ///< The longest known string that matches the input so far.
  uint32_t bits_ = 0;
  unsigned bitCount_ = 0;
  size_t blockSize_ = 0;
  std::array<uint8_t, kGifSubBlockSize> block_{};
  std::array<uint32_t, 1u << kHashBits> slots_{};  ///< Key above code; 0 when empty.
};

TiffLzwCodec::TiffLzwCodec() = default;
TiffLzwCodec::~TiffLzwCodec() = default;

void TiffLzwCodec::Encode(std::span<const uint8_t> row, ImageStream& stream) {
  if (!encoder_) encoder_ = std::make_unique<LzwEncoder<LzwDialect::Tiff>>();
  encoder_->Begin(stream);
  encoder_->Add(row, stream);
  encoder_->Finish(stream);
}

bool TiffLzwCodec::Decode(ImageStream& stream, std::span<uint8_t> row) {
  if (!decoder_) decoder_ = std::make_unique<LzwDecoder<LzwDialect::Tiff>>(kByteLiterals);
  return decoder_->Decode(stream, row);
}

void TiffLzwCodec::Reset() {
  if (decoder_) decoder_->Restart();
}

int64_t TiffLzwCodec::MaxDecodedBytes(int64_t storedBytes) const {
  return MaxLzwOutput(storedBytes);
}

GifLzwCodec::GifLzwCodec(int rowCount) : rowsLeft_(rowCount) {}
GifLzwCodec::~GifLzwCodec() = default;

void GifLzwCodec::Encode(std::span<const uint8_t> row, ImageStream& stream) {
  if (!encoder_) {
    encoder_ = std::make_unique<LzwEncoder<LzwDialect::Gif>>();
    stream.WriteByte(kByteLiterals);
    encoder_->Begin(stream);
  }
  encoder_->Add(row, stream);
  if (--rowsLeft_ == 0) {
    encoder_->Finish(stream);
    stream.WriteByte(0);  // An empty sub-block ends the data.
  }
}

bool GifLzwCodec::Decode(ImageStream& stream, std::span<uint8_t> row) {
  if (!decoder_) {
    const unsigned literalBits = stream.ReadByte().value_or(0);
    if (literalBits < kMinGifLiteralBits || literalBits > kByteLiterals) return false;
    decoder_ = std::make_unique<LzwDecoder<LzwDialect::Gif>>(literalBits);
  }
  return decoder_->Decode(stream, row);
}

void GifLzwCodec::Reset() { decoder_.reset(); }

int64_t GifLzwCodec::MaxDecodedBytes(int64_t storedBytes) const {
  return MaxLzwOutput(storedBytes);
}

}  // namespace loomcast
