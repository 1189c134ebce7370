/*
 * Collects the entries of a TIFF file's first directory and fetches their values from the stream
 * on demand. `Read` notes where each entry's values lie, and `ReadValue` seeks there later, so a
 * lookup moves the stream position. Every number passes through `ReadNumber`, which applies the
 * byte order found in the header and records a failure in a flag that is never cleared.
 */
#include "engine/image/format/tiff_directory.h"

#include <algorithm>
#include <array>

#include "engine/core/byte_order.h"

namespace loomcast {
namespace {

/// 0 for the types that are not unsigned integers.
size_t IntegerSize(TiffFieldType type) {
  switch (type) {
    case TiffFieldType::Byte:
      return 1;
    case TiffFieldType::Short:
      return 2;
    case TiffFieldType::Long:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

std::optional<TiffDirectory> TiffDirectory::Read(ImageStream& stream) {
  // The header: byte order, a version that nobody checks, and where the first directory is.
  stream.Seek(0);
  TiffDirectory directory(stream, /*bigEndian=*/stream.ReadsAs("MM"));
  stream.Seek(0);
  if (!directory.bigEndian_ && !stream.ReadsAs("II")) return std::nullopt;
  stream.Seek(4);
  const uint32_t offset = directory.ReadNumber(4);
  if (directory.hasBadTag_) return std::nullopt;

  stream.Seek(offset);
  // A failed read ends the loop, so a count larger than the file does not go on adding entries.
  // The directory is returned all the same, with `HasBadTag` set.
  for (uint32_t left = directory.ReadNumber(2); left > 0 && !directory.hasBadTag_; --left) {
    TiffTagEntry& entry = directory.entries_.emplace_back();
    entry.tag = static_cast<TiffTag>(directory.ReadNumber(2));
    entry.type = static_cast<TiffFieldType>(directory.ReadNumber(2));
    entry.count = directory.ReadNumber(4);
    entry.valuePosition = stream.Position();
    const uint32_t valueField = directory.ReadNumber(4);
    // Two Shorts (2 * 2 = 4 bytes) fit in the field itself; three (6 bytes) do not, and the field
    // then holds their file offset. The product needs 64 bits, as a large count would wrap in 32.
    if (uint64_t{entry.count} * IntegerSize(entry.type) > 4) entry.valuePosition = valueField;
  }
  return directory;
}

const TiffTagEntry* TiffDirectory::FindTag(TiffTag tag) const {
  const auto found = std::ranges::find(entries_, tag, &TiffTagEntry::tag);
  return found == entries_.end() ? nullptr : &*found;
}

uint32_t TiffDirectory::ReadValue(const TiffTagEntry& entry, uint32_t index) {
  const size_t size = IntegerSize(entry.type);
  stream_->Seek(entry.valuePosition + int64_t{index} * static_cast<int64_t>(size));
  return ReadNumber(size);
}

uint32_t TiffDirectory::Required(TiffTag tag) {
  if (!FindTag(tag)) hasBadTag_ = true;
  return Optional(tag, 0);
}

uint32_t TiffDirectory::Optional(TiffTag tag, uint32_t whenMissing) {
  const TiffTagEntry* entry = FindTag(tag);
  return entry ? ReadValue(*entry) : whenMissing;
}

uint32_t TiffDirectory::ReadNumber(size_t size) {
  std::array<uint8_t, 4> bytes{};
  // Big-endian bytes fill the end of the array: a Short 01 02 becomes 00 00 01 02 and loads as
  // 258. Little-endian bytes fill the start, and the zeroes after them are the high bytes.
  const std::span<uint8_t> field =
      bigEndian_ ? std::span(bytes).last(size) : std::span(bytes).first(size);
  if (size == 0 || !stream_->Read(field)) {
    hasBadTag_ = true;
    return 0;
  }
  return bigEndian_ ? LoadBig<uint32_t>(bytes.data()) : LoadLittle<uint32_t>(bytes.data());
}

}  // namespace loomcast
