/*
 * Keeps one morph file open for the whole program and reads numbered blocks out of it into morph
 * records. Opening sets both the start of the data and the scan position to where the stream
 * stands. Each read looks for its number from the scan position on, then wraps round, and moves
 * the position past the block it has read. The block's vertices are listed as morphed before the
 * record goes into the store.
 */
#include "engine/script/morph/morph_file.h"

#include <optional>
#include <utility>

#include "engine/core/file_stream.h"
#include "engine/scene/object/object_table.h"
#include "engine/script/morph/morphed_vertices.h"

namespace loomcast {
namespace {

constexpr int kHeaderBytes = 6;
// 2 + 12 + 12 + 2 + 2 bytes, as ReadEntry takes them. FindBlock steps over blocks by this size, so
// the two must agree.
constexpr int kEntryBytes = 30;

struct MorphFile {
  std::unique_ptr<ByteStream> stream;
  int64_t dataStart = 0;
  int64_t scanPosition = 0;  ///< After the block that was read last.
};

MorphFile& TheMorphFile() {
  static MorphFile file;
  return file;
}

/// The entry count of the first block with this number that starts from `position` on and before
/// `end`. The stream then stands at its entries.
std::optional<int> FindBlock(ByteStream& stream, int number, int64_t position, int64_t end) {
  while (position < end && stream.SeekRead(position) && stream.Remaining() >= kHeaderBytes) {
    const int blockNumber = stream.ReadUInt16();
    stream.ReadUInt16();
    const int count = stream.ReadInt16();
    if (count < 0 || count * kEntryBytes > stream.Remaining()) break;
    if (blockNumber == number) return count;
    position += kHeaderBytes + count * kEntryBytes;
  }
  return std::nullopt;
}

// One bad coordinate discards the whole vector, so no NaN or infinity from the file gets into a
// record.
Vec3 ReadFiniteVector(ByteStream& stream) {
  const Vec3 vector = stream.ReadVector();
  return IsFinite(vector) ? vector : Vec3();
}

MorphDisplacement ReadEntry(ByteStream& stream) {
  MorphDisplacement entry;
  entry.tag = stream.ReadInt16();
  entry.direction = ReadFiniteVector(stream);
  entry.base = ReadFiniteVector(stream);
  entry.vertex = stream.ReadUInt16();
  stream.ReadUInt16();
  return entry;
}

}  // namespace

bool OpenMorphFile(std::string_view path) {
  // Closing comes first, so a path that can't be opened leaves no morph file open.
  CloseMorphFile();
  auto stream = std::make_unique<FileStream>();
  if (!stream->OpenRead(path)) return false;
  OpenMorphFile(std::move(stream));
  return true;
}

void OpenMorphFile(std::unique_ptr<ByteStream> stream) {
  const int64_t start = stream ? stream->TellRead() : 0;
  TheMorphFile() = {std::move(stream), start, start};
}

bool CloseMorphFile() { return std::exchange(TheMorphFile(), {}).stream != nullptr; }

MorphHandle ReadMorphRecordFromFile(int number, ObjectId object) {
  auto& [stream, dataStart, scanPosition] = TheMorphFile();
  if (!stream || !IsObjectInUse(object)) return kNoMorphRecord;

  // Blocks numbered 5, 7, 5 answer three requests for 5 with the first, the third and then the
  // first again.
  std::optional<int> count = FindBlock(*stream, number, scanPosition, stream->Length());
  if (!count) count = FindBlock(*stream, number, dataStart, scanPosition);
  if (!count) return kNoMorphRecord;

  MorphRecord record{object, std::vector<MorphDisplacement>(*count)};
  for (MorphDisplacement& entry : record.displacements) entry = ReadEntry(*stream);
  // Set before the failures below, so the next search goes on after an empty block too.
  scanPosition = stream->TellRead();
  if (count == 0 || stream->Error()) return kNoMorphRecord;

  for (const MorphDisplacement& entry : record.displacements) {
    RememberMorphedVertex(object, entry.vertex, entry.base);
  }
  return AllocMorphRecord(std::move(record));
}

}  // namespace loomcast
