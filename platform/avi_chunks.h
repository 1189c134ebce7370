// A walk over the chunks of an AVI file, for the two implementations of `Clip`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace loomcast {

struct AviChunk {
  std::string tag;     ///< Of a list, its kind.
  int64_t offset = 0;  ///< Of its data.
  uint32_t size = 0;
};

/// The start of a chunk as little-endian fields, enough for a bitmap header with 256 colours.
/// Fields beyond the chunk's end are 0.
struct AviFields {
  std::string_view Tag(size_t offset) const {
    return {reinterpret_cast<const char*>(&bytes[offset]), 4};
  }
  uint32_t Half(size_t offset) const { return bytes[offset] | bytes[offset + 1] << 8; }
  uint32_t Word(size_t offset) const { return Half(offset) | Half(offset + 2) << 16; }
  int32_t Signed(size_t offset) const { return static_cast<int32_t>(Word(offset)); }

  std::array<uint8_t, 40 + 256 * 4> bytes{};
  size_t size = 0;
};

class AviChunkReader {
 public:
  /// False when the file is no AVI file, or one of its streams has a time scale of zero, which
  /// Video for Windows does not survive.
  [[nodiscard]] bool Open(std::string_view path);
  int64_t FileSize() const { return fileSize_; }

  /// All chunks in file order, each list followed by its content. A truncated chunk is the end.
  std::optional<AviChunk> Next();

  AviFields ReadFields(const AviChunk& chunk);
  [[nodiscard]] bool ReadAt(int64_t offset, std::span<uint8_t> buffer);

 private:
  File file_;
  int64_t fileSize_ = 0;
  int64_t position_ = 0;
};

}  // namespace loomcast
