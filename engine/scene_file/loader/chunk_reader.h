// Reading a scene file into `FileContents`. Nothing here changes the scene.
//
// A file is a header, a table of record sizes, a directory, and the chunks that it points to.

#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/byte_stream.h"
#include "engine/scene_file/loader/file_contents.h"
#include "engine/scene_file/scene_file.h"

namespace loomcast {

enum class ReadPurpose {
  Load,
  Merge,  ///< Settings and camera records are passed over.
  MergeWithoutPictures,
};

/// Nothing for a file that is damaged or cut short, with the problem noted, and when the stop flag
/// is raised. Otherwise the records are complete, but their indices are still to be checked.
std::optional<FileContents> ReadFileContents(ByteStream& stream, ReadPurpose purpose);

/// The stream at the start of one chunk, with what the file's header says about its records.
struct ChunkReader {
  ByteStream& stream;
  FileContents& contents;
  RecordFormat format;
  ReadPurpose purpose;

  int recordKinds = 0;
  /// The sizes that a chunk's announced size is a multiple of. They are not the sizes on disk.
  int nominalObjectSize = 184;
  int nominalModelSize = 64;
  bool hasLightSwitches = false;
  /// Chunks before the objects in the directory name none of them by their numbers.
  bool hasObjects = false;

  int64_t start = 0;
  int64_t end = 0;

  /// Later versions of a chunk are longer, so its size tells which fields it has.
  int64_t Size() const { return end - start; }
  int64_t BytesLeft() const { return end - stream.TellRead(); }

  /// Whether to go on to another record.
  bool CanContinue() const;

  /// Reads a section's tag and announced size. Nothing for another tag.
  std::optional<int32_t> ReadSection(uint8_t tag);
  /// The same for a section of records, giving their number.
  std::optional<int> ReadRecordSection(uint8_t tag, int nominalSize);
  /// A 16-bit number of records. Nothing when it is negative.
  std::optional<int> ReadCount();
};

// The chunks. Each is false for content that must be refused; the caller asks the stream for
// errors, except after the settings chunks, which ask it themselves where they need to.

[[nodiscard]] bool ReadRecordCounts(ChunkReader& reader);
[[nodiscard]] bool LoadModelChunk(ChunkReader& reader);
[[nodiscard]] bool LoadSplineShapeChunk(ChunkReader& reader);

[[nodiscard]] bool LoadObjectChunk(ChunkReader& reader);
[[nodiscard]] bool LoadLightChunk(ChunkReader& reader);
[[nodiscard]] bool LoadCameraChunk(ChunkReader& reader);

[[nodiscard]] bool LoadPictureTableChunk(ChunkReader& reader);
[[nodiscard]] bool LoadOldPictureTableChunk(ChunkReader& reader);
[[nodiscard]] bool LoadMaterialChunk(ChunkReader& reader);

[[nodiscard]] bool ReadSceneSettings(ChunkReader& reader);
[[nodiscard]] bool ReadBackgroundColour(ChunkReader& reader);
[[nodiscard]] bool ReadDepthSettings(ChunkReader& reader);
[[nodiscard]] bool ReadFlareSettings(ChunkReader& reader);

}  // namespace loomcast
