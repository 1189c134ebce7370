/*
 * Walks an AVI file as a flat sequence of chunks. Open checks the start of the file and then
 * rewinds, Next moves position_ from header to header, and ReadFields and ReadAt fetch data by
 * offset without touching position_, so a caller may read a chunk's content between two calls of
 * Next.
 */
#include "platform/avi_chunks.h"

#include <algorithm>

namespace loomcast {

bool AviChunkReader::Open(std::string_view path) {
  if (!file_.Open(path, FileAccess::Read)) return false;
  fileSize_ = file_.Length().value_or(0);
  position_ = 0;

  std::optional<AviChunk> chunk = Next();
  if (!chunk || chunk->tag != "AVI ") return false;
  for (; chunk && chunk->tag != "movi"; chunk = Next()) {
    if (chunk->tag == "strh" && ReadFields(*chunk).Word(20) == 0) return false;
  }
  position_ = 0;
  return true;
}

std::optional<AviChunk> AviChunkReader::Next() {
  constexpr uint32_t kHeaderSize = 8;
  constexpr uint32_t kKindSize = 4;
  // A list needs twelve bytes, but an empty chunk at the end of the file has eight, so a short
  // read can still be valid.
  const AviFields header = ReadFields({"", position_, kHeaderSize + kKindSize});
  if (header.size < kHeaderSize) return std::nullopt;

  const int64_t offset = position_ + kHeaderSize;
  if (header.Tag(0) == "RIFF" || header.Tag(0) == "LIST") {
    position_ = offset + kKindSize;
    return AviChunk{std::string(header.Tag(8)), position_, 0};
  }
  const uint32_t size = header.Word(4);
  if (offset + size > fileSize_) return std::nullopt;
  // Data is padded to an even length: five bytes at offset 108 put the next header at 114.
  position_ = offset + size + size % 2;
  return AviChunk{std::string(header.Tag(0)), offset, size};
}

AviFields AviChunkReader::ReadFields(const AviChunk& chunk) {
  AviFields fields;
  const size_t wanted = std::min<size_t>(chunk.size, fields.bytes.size());
  if (file_.Seek(chunk.offset)) fields.size = file_.Read(std::span(fields.bytes).first(wanted));
  return fields;
}

bool AviChunkReader::ReadAt(int64_t offset, std::span<uint8_t> buffer) {
  return file_.Seek(offset) && file_.Read(buffer) == buffer.size();
}

}  // namespace loomcast
