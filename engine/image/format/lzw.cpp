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
/// One-bit pictures are meant to say 2, but some writers say 1, which fits as well.
constexpr unsigned kMinGifLiteralBits = 1;
/// The clear code of wider literals would need a 13th bit.
constexpr unsigned kMaxGifLiteralBits = kMaxCodeWidth - 1;
constexpr size_t kGifSubBlockSize = 255;

/// No code yields more than a table's length of bytes, and such a code takes 12 bits.
int64_t MaxLzwOutput(int64_t storedBytes) { return storedBytes * 8 / kMaxCodeWidth * kTableSize; }

}  // namespace

/// Strings are kept in pieces of eight bytes, so that most codes are expanded by a single store
/// and no string is ever reversed on a stack.
template <LzwDialect kDialect>
class LzwDecoder {
 public:
  /// Begins a new stream of codes with literals of `literalBits`. A literal beyond a byte gives
  /// its low byte.
  void Start(unsigned literalBits) {
    if (literalBits != literalBits_) {
      literalBits_ = literalBits;
      for (unsigned code = 0; code < ClearCode(); ++code) {
        tails_[code] = code & 0xFF;
        shapes_[code] = Shape::Of(1, static_cast<uint8_t>(code));
      }
    }
    Restart();
  }

  /// Begins a new stream of codes with the same literals.
  void Restart() {
    width_ = literalBits_ + 1;
    next_ = EndCode();
    previous_ = 0;
    bitPosition_ = bitEnd_ = 0;
    waiting_ = {};
  }

  bool Decode(ImageStream& stream, std::span<uint8_t> row) {
    return Expand(stream, TakeWaiting(row));
  }

 private:
  static constexpr size_t kPieceSize = 8;
  static constexpr size_t kOvershoot = 32;
  static constexpr size_t kInputSize = 4096;

  static constexpr unsigned kEarly = kDialect.earlyChange;

  // An entry is kept in three tables, so that the two that every code reads stay in the nearest
  // cache: its last piece, its length and first byte, and, for strings of more than one piece only,
  // the links to the pieces before.

  /// One word, written and read whole: a load that gathers the fields of separate stores waits
  /// for them to reach the cache, and the next code very often names the entry just added.
  struct Shape {
    static Shape Of(unsigned length, uint8_t firstByte) { return {length | firstByte << 16u}; }
    unsigned Length() const { return bits & 0xFFFF; }
    uint8_t FirstByte() const { return static_cast<uint8_t>(bits >> 16); }
    Shape Longer() const { return {bits + 1}; }

    uint32_t bits;  ///< The length below, the first byte in the third byte.
  };

  struct Links {
    /// The code of the whole pieces before the last. When those are all alike, as in a flat area,
    /// it is the code of the first one alone, which spares following the chain.
    uint16_t head;
    uint16_t firstPiece;  ///< Its code.
  };

  unsigned ClearCode() const { return 1u << literalBits_; }
  unsigned EndCode() const { return ClearCode() + 1; }

  /// Moves waiting bytes into `row`, and gives what is left of it.
  std::span<uint8_t> TakeWaiting(std::span<uint8_t> row) {
    const size_t count = std::min(row.size(), waiting_.size());
    std::copy_n(waiting_.data(), count, row.data());
    waiting_ = waiting_.subspan(count);
    return row.subspan(count);
  }

  /// Decodes until `row` is full: first while a whole piece fits, which is all but the last few
  /// bytes, so that the loop over them need not test for room; then up to the end.
  bool Expand(ImageStream& stream, std::span<uint8_t> row) {
    uint8_t* output = row.data();
    uint8_t* const end = output + row.size();
    uint8_t* const pieceEnd = row.size() >= kPieceSize ? end - (kPieceSize - 1) : output;
    return ExpandUntil<kBeforePieceEnd>(stream, output, pieceEnd, end) &&
           ExpandUntil<kToEnd>(stream, output, pieceEnd, end);
  }

  static constexpr bool kBeforePieceEnd = false;
  static constexpr bool kToEnd = true;

  /// Decodes into `rowOutput`, and moves it on, until it reaches `pieceEnd`, below which a whole
  /// piece can be stored, or, `kToEnd`, `end`. False when the data ends or is damaged.
  ///
  /// Every code adds an entry: the string before it, extended by its own first byte. To spare the
  /// loop a test, the first code after a clear code does so too, in the unused place of the end
  /// code, and a full table has a spare entry for the purpose.
  template <bool kNearEnd>
  bool ExpandUntil(ImageStream& stream, uint8_t*& rowOutput, uint8_t* const pieceEnd,
                   uint8_t* const end) {
    // The loop stores bytes, which may alias any member, so its state lives in locals. It keeps
    // few enough of them to stay in registers: the output is one pointer that moves towards a
    // fixed end, and TIFF's literals are always bytes. The string before is kept at hand too, as
    // the next entry is made from it. The rare paths that it calls stay out of line for the same
    // reason.
    const unsigned clearCode = kDialect.inSubBlocks ? ClearCode() : 1u << kByteLiterals;
    unsigned width = width_;
    unsigned widthLimit = WidthLimit(width);
    unsigned next = next_;
    unsigned previous = previous_;
    Shape previousShape = shapes_[previous];
    uint64_t previousTail = tails_[previous];
    size_t bitPosition = bitPosition_;
    size_t bitEnd = bitEnd_;
    uint8_t* output = rowOutput;
    uint8_t* const stop = kNearEnd ? end : pieceEnd;

    // The length and first byte of the entry that the next code adds follow from the string
    // before alone, so they are written ahead: a code that names that very entry, as it may, then
    // reads them like those of any other.
    shapes_[next] = previousShape.Longer();
    while (output < stop) {
      if (bitPosition + width > bitEnd) [[unlikely]] {
        if (!Refill(stream, bitPosition / 8)) return false;
        bitPosition %= 8;
        bitEnd = bitEnd_;
        continue;
      }
      const unsigned code = ReadCode(bitPosition, width);
      bitPosition += width;
      if (code - clearCode < 2 || code > next) [[unlikely]] {
        if (code != clearCode) return false;
        width = literalBits_ + 1;
        widthLimit = WidthLimit(width);
        next = clearCode + 1;
        previous = 0;
        previousShape = shapes_[0];
        previousTail = tails_[0];
        shapes_[next] = previousShape.Longer();
        continue;
      }

      // The new entry is the string before and the first byte of this one.
      const Shape shape = shapes_[code];
      uint64_t tail = tails_[code];
      if (const unsigned previousLength = previousShape.Length(); previousLength < kPieceSize)
          [[likely]] {
        const uint64_t newTail = previousTail | uint64_t{shape.FirstByte()} << 8 * previousLength;
        tails_[next] = newTail;
        if (code == next) tail = newTail;
      } else {
        Extend(previous, shape.FirstByte(), next);
        tail = tails_[code];
      }
      if (++next >= widthLimit) [[unlikely]] {
        if (width < kMaxCodeWidth) {
          widthLimit = WidthLimit(++width);
        } else {
          next = kTableSize;
        }
      }

      const size_t length = shape.Length();
      if (length <= kPieceSize && (!kNearEnd || output < pieceEnd)) [[likely]] {
        StoreLittle<uint64_t>(output, tail);
        output += length;
      } else if (length + kOvershoot <= static_cast<size_t>(end - output)) {
        WriteString(code, length, output);
        output += length;
      } else {
        WriteString(code, length, lastString_.data());
        waiting_ = {lastString_.data(), length};
        output = TakeWaiting({output, end}).data();
      }
      previous = code;
      previousShape = shape;
      previousTail = tail;

      if (length > kPieceSize && code + 1 == next) [[unlikely]] {
        const Run run = FollowRun(code, bitPosition, width, {output, end});
        bitPosition += run.codes * width;
        previous += run.codes;
        next += run.codes;
        output += run.bytes;
        previousShape = shapes_[previous];
        previousTail = tails_[previous];
      }
      shapes_[next] = previousShape.Longer();
    }

    width_ = width;
    next_ = next;
    previous_ = previous;
    bitPosition_ = bitPosition;
    rowOutput = output;
    return true;
  }

  /// The entry at which codes get one bit wider; at the widest, the end of the table, where a
  /// writer that sends no clear code leaves the newest entry.
  static unsigned WidthLimit(unsigned width) {
    return width < kMaxCodeWidth ? (1u << width) - kEarly : kTableSize;
  }

  struct Run {
    unsigned codes = 0;
    size_t bytes = 0;
  };

  /// In an area of one colour each code names the entry that it adds, one byte longer than the
  /// last. Takes such codes after `newest`, while they keep their width and fit the row.
  Run FollowRun(unsigned newest, size_t bitPosition, unsigned width, std::span<uint8_t> row) {
    Shape shape = shapes_[newest];
    const Links links = links_[newest];
    const uint64_t piece = shape.FirstByte() * 0x0101010101010101ULL;
    const auto tailOf = [piece](unsigned length) { return piece >> 8 * (-length % kPieceSize); };
    const bool isFlat = links.head == links.firstPiece && tails_[links.head] == piece &&
                        tails_[newest] == tailOf(shape.Length());
    if (!isFlat) return {};

    Run run;
    const size_t bitEnd = bitEnd_;
    for (unsigned code = newest + 1; code + 1 + kEarly < 1u << width; ++code, ++run.codes) {
      shape = shape.Longer();
      if (bitPosition + width > bitEnd || ReadCode(bitPosition, width) != code ||
          run.bytes + shape.Length() > row.size()) {
        break;
      }
      bitPosition += width;
      run.bytes += shape.Length();
      tails_[code] = tailOf(shape.Length());
      shapes_[code] = shape;
      links_[code] = links;
    }
    std::fill_n(row.data(), run.bytes, shape.FirstByte());
    return run;
  }

  /// Makes the entry `target` the string of `code` with one more byte.
  [[gnu::noinline]] void Extend(unsigned code, uint8_t byte, unsigned target) {
    const Shape shape = shapes_[code];
    const unsigned length = shape.Length();
    const unsigned used = length % kPieceSize;
    shapes_[target] = shape.Longer();
    if (used != 0) [[likely]] {
      tails_[target] = tails_[code] | uint64_t{byte} << 8 * used;
      if (length > kPieceSize) links_[target] = links_[code];
      return;
    }

    // The tail is full, and joins the head.
    const bool isFirst = length == kPieceSize;
    const Links links = links_[code];
    const bool repeats =
        !isFirst && links.head == links.firstPiece && tails_[code] == tails_[links.firstPiece];
    tails_[target] = byte;
    links_[target] = {static_cast<uint16_t>(repeats ? links.head : code),
                      static_cast<uint16_t>(isFirst ? code : links.firstPiece)};
  }

  /// Writes the string of `code`, `length` bytes, and up to `kOvershoot` bytes more.
  [[gnu::noinline]] void WriteString(unsigned code, size_t length, uint8_t* output) const {
    if (length <= kPieceSize) {
      StoreLittle<uint64_t>(output, tails_[code]);
      return;
    }

    // The first piece may stand for many. It is poured out in wide steps, and the others over it.
    const unsigned firstPiece = links_[code].firstPiece;
    const uint64_t first = tails_[firstPiece];
    const std::array<uint64_t, kOvershoot / kPieceSize> pattern = {first, first, first, first};
    size_t offset = (length - 1) & ~(kPieceSize - 1);
    for (size_t done = 0; done < offset; done += kOvershoot) {
      std::memcpy(output + done, pattern.data(), kOvershoot);
    }
    for (unsigned piece = code;; piece = links_[piece].head, offset -= kPieceSize) {
      const bool isSecond = links_[piece].head == firstPiece;
      StoreLittle<uint64_t>(output + offset, tails_[piece]);
      if (isSecond) return;
    }
  }

  unsigned ReadCode(size_t bitPosition, unsigned width) const {
    const uint8_t* const bytes = &input_[bitPosition / 8];
    if constexpr (kDialect.topBitFirst) {
      return (LoadBig<uint32_t>(bytes) << (bitPosition % 8)) >> (32 - width);
    } else {
      return (LoadLittle<uint32_t>(bytes) >> (bitPosition % 8)) & ((1u << width) - 1);
    }
  }

  /// Drops the first `usedBytes` of the input and appends at least one more byte.
  [[gnu::noinline]] bool Refill(ImageStream& stream, size_t usedBytes) {
    const size_t kept = bitEnd_ / 8 - usedBytes;
    std::memmove(input_.data(), &input_[usedBytes], kept);
    const size_t wanted = kDialect.inSubBlocks
                              ? stream.ReadByte().value_or(0)
                              : std::clamp<size_t>(stream.Buffered(), 1, kInputSize - kept);
    const size_t added = stream.ReadUpTo({&input_[kept], wanted});
    bitEnd_ = (kept + added) * 8;
    return added > 0;
  }

  unsigned literalBits_ = 0;  ///< 0 before the first start.
  unsigned width_ = 0;
  unsigned next_ = 0;  ///< The entry that the next code adds.
  unsigned previous_ = 0;
  size_t bitPosition_ = 0;
  size_t bitEnd_ = 0;
  std::span<const uint8_t> waiting_;  ///< What of `lastString_` belongs to later rows.
  // A full table has a spare entry, written by codes that add nothing.
  std::array<uint64_t, kTableSize + 1> tails_{};  ///< 1 to 8 bytes from the low end, then zeros.
  std::array<Shape, kTableSize + 1> shapes_{};
  std::array<Links, kTableSize + 1> links_{};
  std::array<uint8_t, kInputSize + sizeof(uint32_t)> input_{};
  std::array<uint8_t, kTableSize + kOvershoot> lastString_{};  ///< For those near a row's end.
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
    const bool padsWholeByte = kDialect.inSubBlocks && blockSize_ > 0;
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
    if constexpr (kDialect.earlyChange == 0) return (1u << width_) + 1;
    return std::min((1u << width_) + 1 - kDialect.earlyChange, kTableSize - 1);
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
    constexpr bool kTopBitFirst = kDialect.topBitFirst;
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
    if constexpr (kDialect.inSubBlocks) stream.WriteByte(static_cast<uint8_t>(blockSize_));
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

bool IsReadableGifLiteralWidth(unsigned bits) {
  return bits >= kMinGifLiteralBits && bits <= kMaxGifLiteralBits;
}

template <LzwDialect kDialect>
LzwCodec<kDialect>::LzwCodec(int rowsPerStream)
    : rowsPerStream_(rowsPerStream), rowsLeft_(rowsPerStream) {}

template <LzwDialect kDialect>
LzwCodec<kDialect>::~LzwCodec() = default;

template <LzwDialect kDialect>
void LzwCodec<kDialect>::Encode(std::span<const uint8_t> row, ImageStream& stream) {
  if (!encoder_) encoder_ = std::make_unique<LzwEncoder<kDialect>>();
  if (rowsLeft_ == rowsPerStream_) {
    if constexpr (kDialect.inSubBlocks) stream.WriteByte(kByteLiterals);
    encoder_->Begin(stream);
  }
  encoder_->Add(row, stream);
  if (--rowsLeft_ > 0) return;
  encoder_->Finish(stream);
  if constexpr (kDialect.inSubBlocks) stream.WriteByte(0);  // An empty sub-block ends the data.
  rowsLeft_ = rowsPerStream_;
}

template <LzwDialect kDialect>
bool LzwCodec<kDialect>::Decode(ImageStream& stream, std::span<uint8_t> row) {
  if (!decoder_) decoder_ = std::make_unique<LzwDecoder<kDialect>>();
  if (!decoderStarted_) {
    unsigned literalBits = kByteLiterals;
    if constexpr (kDialect.inSubBlocks) {
      literalBits = stream.ReadByte().value_or(0);
      if (!IsReadableGifLiteralWidth(literalBits)) return false;
    }
    decoder_->Start(literalBits);
    decoderStarted_ = true;
  }
  return decoder_->Decode(stream, row);
}

template <LzwDialect kDialect>
void LzwCodec<kDialect>::Reset() {
  // A GIF image's data begins with the width of its literals, which a TIFF strip does not repeat.
  if (decoder_ && !kDialect.inSubBlocks) {
    decoder_->Restart();
  } else {
    decoderStarted_ = false;
  }
}

template <LzwDialect kDialect>
int64_t LzwCodec<kDialect>::MaxDecodedBytes(int64_t storedBytes) const {
  return MaxLzwOutput(storedBytes);
}

template class LzwCodec<kTiffLzw>;
template class LzwCodec<kGifLzw>;

}  // namespace loomcast
