// Little-endian reading and writing, the same over a file and over memory.
//
// Reading never fails outright: past the end it delivers zeros and raises `Error`. So a decoder
// reads a whole record and asks once. A stream is used for reading or for writing, not both.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/core/byte_order.h"
#include "engine/core/flags.h"
#include "engine/core/vector.h"
#include "platform/file.h"

namespace loomcast {

/// What had to be replaced because it was not a finite number.
enum class LoadWarning : uint8_t { BadVector = 1 << 0, BadMatrix = 1 << 1, BadFloat = 1 << 2 };

/// Protected scripts are stored with every bit inverted.
enum class TextEncoding { Plain, Complemented };

class ByteStream {
 public:
  ByteStream() = default;
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;
  virtual ~ByteStream() = default;

  /// Whether a read went past the end or a write failed.
  [[nodiscard]] bool Error() const { return error_; }
  [[nodiscard]] virtual int64_t Length() const = 0;

  // Reading.

  /// A refused seek leaves the position as it was.
  [[nodiscard]] virtual bool SeekRead(int64_t offset, SeekOrigin origin = SeekOrigin::Start) = 0;
  [[nodiscard]] virtual int64_t TellRead() const = 0;
  /// The bytes between the read position and the end.
  [[nodiscard]] int64_t Remaining() const { return std::max<int64_t>(Length() - TellRead(), 0); }
  /// How many of them can be read without going to a file.
  [[nodiscard]] size_t Buffered() const { return window_.size(); }

  /// Fills all of `buffer`, and says whether the stream is still without error.
  bool Read(std::span<uint8_t> buffer);

  uint8_t ReadByte() { return ReadNumber<uint8_t>(); }
  uint16_t ReadUInt16() { return ReadNumber<uint16_t>(); }
  int16_t ReadInt16() { return ReadNumber<int16_t>(); }
  uint32_t ReadUInt32() { return ReadNumber<uint32_t>(); }
  int32_t ReadInt32() { return ReadNumber<int32_t>(); }
  /// Unchecked, unlike a float.
  double ReadDouble() { return ReadNumber<double>(); }

  /// Any infinity or NaN reads as 0 with the warning `BadFloat`.
  float ReadFloat() {
    const float value = ReadNumber<float>();
    if (std::isfinite(value)) return value;
    warnings_.Set(LoadWarning::BadFloat);
    return 0;
  }

  /// An infinity or the processor's default NaN in any component gives the zero vector and the
  /// warning `BadVector`. Other NaNs pass.
  Vec3 ReadVector();

  /// A field of a packed 16-bit word. The field at shift 0 comes first and reads the word.
  uint16_t ReadBits(int shift, int count);

  /// The next line with its newline, at most `maxLength` bytes of it. A zero byte ends a line too,
  /// and is left out. A last line without a newline comes with `Error` raised.
  std::string ReadLine(size_t maxLength);
  void SetTextEncoding(TextEncoding encoding) { encoding_ = encoding; }

  /// The warnings since the stream was made; decoders add their own.
  Flags<LoadWarning>& LoadWarningFlags() { return warnings_; }

  // Writing. A failure raises `Error`, so a writer too may ask once, at the end.

  [[nodiscard]] virtual bool SeekWrite(int64_t offset, SeekOrigin origin = SeekOrigin::Start) = 0;
  [[nodiscard]] virtual int64_t TellWrite() const = 0;

  virtual bool Write(std::span<const uint8_t> data) = 0;

  bool WriteByte(uint8_t value) { return WriteNumber(value); }
  bool WriteUInt16(uint16_t value) { return WriteNumber(value); }
  bool WriteInt16(int16_t value) { return WriteNumber(value); }
  bool WriteUInt32(uint32_t value) { return WriteNumber(value); }
  bool WriteInt32(int32_t value) { return WriteNumber(value); }
  bool WriteFloat(float value) { return WriteNumber(value); }
  bool WriteDouble(double value) { return WriteNumber(value); }
  bool WriteVector(Vec3 v) { return WriteFloat(v.x) && WriteFloat(v.y) && WriteFloat(v.z); }

  /// The word is written with the field that ends at bit 15, and not before.
  bool WriteBits(int shift, int count, uint32_t value);

 protected:
  /// Delivers bytes that the window no longer has: zeros, and the error, where there are none.
  virtual void ReadBeyondWindow(std::span<uint8_t> buffer) = 0;

  /// Where a seek from `position` leads; nothing when that lies before the start.
  std::optional<int64_t> SeekTarget(int64_t offset, SeekOrigin origin, int64_t position) const;

  /// The bytes that can be read without a virtual call.
  std::span<const uint8_t> window_;
  bool error_ = false;

 private:
  template <Number T>
  T ReadNumber() {
    if (window_.size() < sizeof(T)) [[unlikely]] {
      uint8_t bytes[sizeof(T)];
      Read(bytes);
      return LoadLittle<T>(bytes);
    }
    const T value = LoadLittle<T>(window_.data());
    window_ = window_.subspan(sizeof(T));
    return value;
  }

  template <Number T>
  bool WriteNumber(T value) {
    uint8_t bytes[sizeof(T)];
    StoreLittle<T>(bytes, value);
    return Write(bytes);
  }

  TextEncoding encoding_ = TextEncoding::Plain;
  Flags<LoadWarning> warnings_;
  uint16_t packedWord_ = 0;
};

}  // namespace loomcast
