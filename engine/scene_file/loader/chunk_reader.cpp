/*
 * Finds the chunks of a scene file through its directory and has each decoded into `FileContents`.
 * `SceneFileReader` reads the header, record sizes and directory in one forward pass, which
 * settles the digit, the record format and where each chunk starts and ends. After that it seeks:
 * pictures and materials first, then the other chunks in directory order. The chunk functions
 * share one `ChunkReader`, whose bounds are set before each call, so what one of them leaves
 * there, such as `hasObjects`, steers the later ones.
 */
#include "engine/scene_file/loader/chunk_reader.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/core/stop_flag.h"

namespace loomcast {
namespace {

// The directory's numbers are cast to this type unchecked. Its fixed underlying type can hold any
// of them, so a number without a name here, such as 99, simply finds no handler.
enum class ChunkType : int16_t {
  RecordCounts = 1,
  SceneSettings = 2,
  Models = 3,
  BackgroundColour = 4,
  OldPictureTable = 5,
  DepthSettings = 6,
  FlareSettings = 7,
  SplineShapes = 8,
  Cameras = 9,
  PictureTable = 10,
  Materials = 11,
  Lights = 12,
  Objects = 13,
};

/// How a user is told of a chunk: by what it holds.
const char* ChunkName(ChunkType type) {
  switch (type) {
    case ChunkType::RecordCounts:
      return "record counts";
    case ChunkType::SceneSettings:
      return "scene settings";
    case ChunkType::Models:
      return "models";
    case ChunkType::BackgroundColour:
      return "background colour";
    case ChunkType::OldPictureTable:
    case ChunkType::PictureTable:
      return "picture table";
    case ChunkType::DepthSettings:
      return "depth settings";
    case ChunkType::FlareSettings:
      return "flare settings";
    case ChunkType::SplineShapes:
      return "spline shapes";
    case ChunkType::Cameras:
      return "cameras";
    case ChunkType::Materials:
      return "materials";
    case ChunkType::Lights:
      return "lights";
    case ChunkType::Objects:
      return "objects";
  }
  return "unknown";
}

// `end` is the stream's length at first. It can be cut back to a neighbour's start only when the
// whole directory is known.
struct DirectoryEntry {
  ChunkType type;
  int64_t start;
  int64_t end;
};

using ChunkFunction = bool (*)(ChunkReader&);

/// Reading past the end of the stream gives zeros and raises the stream's error. Most chunks are
/// refused for that, but the settings go on with the zeros after their first fields.
enum class StreamTest {
  AfterChunk,
  ByReader,
};

struct ChunkHandler {
  ChunkFunction read;
  StreamTest streamTest = StreamTest::AfterChunk;
};

// Good for one `Read()`, since `directory_` is only added to. The stream and the contents are held
// by reference, here and again in `chunk_`, so both must outlive the reader.
class SceneFileReader {
 public:
  SceneFileReader(ByteStream& stream, FileContents& contents, ReadPurpose purpose)
      : stream_(stream), contents_(contents), chunk_{stream, contents, {}, purpose} {}

  // The first three steps each go on from the byte where the one before stopped, so their order is
  // the file's layout.
  bool Read() {
    if (!ReadHeader()) return Refuse("it is not a scene file of a format that can be read", 0);
    if (!ReadRecordSizes()) return Refuse("its table of record sizes is not a scene file's");
    if (!ReadDirectory()) return Refuse("its directory of chunks is damaged");
    return ReadPicturesAndMaterials() && ReadChunks();
  }

 private:
  bool IsMerge() const { return chunk_.purpose != ReadPurpose::Load; }

  bool ReadHeader() {
    constexpr int16_t kPlainLightsMarker = -1;
    constexpr int16_t kLightSwitchesMarker = -7;

    std::array<uint8_t, 32> header;
    if (!stream_.SeekRead(0) || !stream_.Read(header) || header[0] != 'B') return false;
    // The difference is wrapped to 8 bits: '7' gives 7, and a character below '0' gives a large
    // number, as '/' gives 255, which the range test for loading turns down.
    const int digit = contents_.digit = static_cast<uint8_t>(header[21] - '0');
    const int16_t marker = stream_.ReadInt16();
    contents_.hasOldPictures = !IsMerge() && digit < 8;
    // `LoadLightChunk` asks this, and resets the switches and extra repeats of lights when the
    // marker is -1.
    chunk_.hasLightSwitches = marker != kPlainLightsMarker;

    // Merging accepts digits that loading does not, but from 5 upwards the marker must still be
    // one of the two.
    if (digit >= 5 && marker != kPlainLightsMarker && marker != kLightSwitchesMarker) return false;
    return IsMerge() || (digit >= 5 && digit <= 9);
  }

  bool ReadRecordSizes() {
    constexpr int kOldObjectSize = 175;
    constexpr int kCurrentObjectSize = 184;

    const std::optional<int> kinds = chunk_.ReadCount();
    if (!kinds) return false;
    chunk_.recordKinds = *kinds;
    // Every size has to be read, though only the first two are kept, because the directory begins
    // right after the last. With fewer than two kinds, the defaults in `ChunkReader` stand.
    for (int kind = 0; kind < *kinds; ++kind) {
      const uint16_t size = stream_.ReadUInt16();
      if (kind == 0) chunk_.nominalObjectSize = size;
      if (kind == 1) chunk_.nominalModelSize = size;
    }

    // The size of 175 alone selects the old format, whatever the digit. For the current size, the
    // digit tells the variants apart.
    const bool isOld = chunk_.nominalObjectSize == kOldObjectSize;
    chunk_.format = isOld ? kOldRecordFormat : RecordFormat{contents_.digit};
    return isOld || chunk_.nominalObjectSize == kCurrentObjectSize;
  }

  bool ReadDirectory() {
    constexpr int kMaxChunks = 80;
    constexpr int kMaxMergedChunks = 13;

    const std::optional<int> count = chunk_.ReadCount();
    if (!count || *count > (IsMerge() ? kMaxMergedChunks : kMaxChunks)) return false;
    const int64_t length = stream_.Length();
    for (int i = 0; i < *count; ++i) {
      const auto type = static_cast<ChunkType>(stream_.ReadInt16());
      const int64_t start = stream_.ReadInt32();
      // An entry past the end of the stream reads as zeros, and a start of 0 passes this test. The
      // error test after the loops is what refuses it.
      if (start < 0 || start > length) return false;
      directory_.push_back({type, start, length});
    }

    // A chunk ends where the next one in the file starts, whatever the order of the directory.
    for (DirectoryEntry& entry : directory_) {
      // With starts 100, 40 and 100 in a stream of 500 bytes, the chunk at 40 ends at 100, the
      // first one at 100 is empty, and the second runs to 500. Comparing addresses settles such
      // ties by directory order, and works because the list no longer grows.
      for (const DirectoryEntry& other : directory_) {
        if (other.start > entry.start || (other.start == entry.start && &other > &entry))
          entry.end = std::min(entry.end, other.start);
      }
    }
    return !stream_.Error();
  }

  bool ReadPicturesAndMaterials() {
    // A file of digit 7 can have this table and still count as one with old pictures, in which
    // case its materials are passed over.
    const DirectoryEntry* pictures =
        IsMerge() || contents_.digit >= 7 ? First(ChunkType::PictureTable) : nullptr;
    const DirectoryEntry* materials =
        contents_.hasOldPictures ? nullptr : First(ChunkType::Materials);
    // Only a file with neither chunk falls back on the old table, and a file without that one
    // either is still accepted.
    if (!pictures && !materials && !IsMerge())
      return ReadChunk(First(ChunkType::OldPictureTable), {LoadOldPictureTableChunk});
    // Dropped only after the choice above. The materials are still read.
    if (chunk_.purpose == ReadPurpose::MergeWithoutPictures) pictures = nullptr;
    return ReadChunk(pictures, {LoadPictureTableChunk}) &&
           ReadChunk(materials, {LoadMaterialChunk});
  }

  /// The rest in the directory's order, which decides whether a chunk that names objects by number
  /// comes after them, and which settings the models and cameras see.
  bool ReadChunks() {
    // Settings start as a copy of the scene's, so without this line a file that says nothing of
    // blackout would keep the scene's.
    if (!IsMerge()) contents_.settings.render.blackout = false;
    return std::ranges::all_of(directory_, [&](const DirectoryEntry& entry) {
      const std::optional<ChunkHandler> handler = HandlerOf(entry.type);
      return !handler || ReadChunk(&entry, *handler);
    });
  }

  /// Nothing for a chunk that is passed over.
  std::optional<ChunkHandler> HandlerOf(ChunkType type) const {
    // Both lists lie in one chunk, and the objects are read from where the models end. The model
    // reader must therefore consume exactly its own records.
    const ChunkFunction modelsThenObjects = [](ChunkReader& reader) {
      return LoadModelChunk(reader) && LoadObjectChunk(reader);
    };
    // The types in this first switch are read for loading and merging alike, those in the second
    // for loading only. Picture and material chunks are in neither, having been read already.
    switch (type) {
      case ChunkType::RecordCounts:
        return ChunkHandler{ReadRecordCounts};
      case ChunkType::Models:
        // Merging leaves out the objects of old files, which come in this chunk.
        return ChunkHandler{!IsMerge() && contents_.digit < 8 ? modelsThenObjects : LoadModelChunk};
      case ChunkType::Objects:
        return ChunkHandler{LoadObjectChunk};
      case ChunkType::SplineShapes:
        return ChunkHandler{LoadSplineShapeChunk};
      case ChunkType::Lights:
        return ChunkHandler{LoadLightChunk};
      default:
        break;
    }
    if (IsMerge()) return std::nullopt;
    switch (type) {
      case ChunkType::SceneSettings:
        return ChunkHandler{ReadSceneSettings, StreamTest::ByReader};
      case ChunkType::BackgroundColour:
        return ChunkHandler{ReadBackgroundColour};
      case ChunkType::DepthSettings:
        return ChunkHandler{ReadDepthSettings};
      case ChunkType::FlareSettings:
        return ChunkHandler{ReadFlareSettings, StreamTest::ByReader};
      case ChunkType::Cameras:
        return ChunkHandler{LoadCameraChunk};
      default:
        return std::nullopt;
    }
  }

  const DirectoryEntry* First(ChunkType type) const {
    const auto found = std::ranges::find(directory_, type, &DirectoryEntry::type);
    return found == directory_.end() ? nullptr : &*found;
  }

  /// A chunk that is not there is no failure.
  bool ReadChunk(const DirectoryEntry* entry, ChunkHandler handler) {
    if (!entry) return true;
    // Chunk functions work out `Size()` and `BytesLeft()` from these bounds, so they must be set
    // before the call.
    chunk_.start = entry->start;
    chunk_.end = entry->end;
    if (stream_.SeekRead(entry->start) && handler.read(chunk_) &&
        (handler.streamTest == StreamTest::ByReader || !stream_.Error())) {
      return !EngineStopFlag::IsRaised();
    }
    return EngineStopFlag::IsRaised() ||
           Refuse(std::string("its ") + ChunkName(entry->type) + " chunk, which starts at byte " +
                  std::to_string(entry->start) + ", is damaged or cut short");
  }

  /// Notes what is wrong, at the byte where reading stopped unless `offset` says another.
  bool Refuse(std::string what, std::optional<int64_t> offset = {}) {
    NoteSceneFileProblem({std::move(what), offset.value_or(stream_.TellRead())});
    return false;
  }

  ByteStream& stream_;
  FileContents& contents_;
  ChunkReader chunk_;
  std::vector<DirectoryEntry> directory_;
};

}  // namespace

std::optional<FileContents> ReadFileContents(ByteStream& stream, ReadPurpose purpose) {
  FileContents contents;
  // The contents are declared before the reader, which fills them through a reference, and outlive
  // it.
  if (!SceneFileReader(stream, contents, purpose).Read()) return std::nullopt;
  return contents;
}

// Reads past the end give zeros instead of failing, so a loop over records has to ask here or it
// would go on through its whole count.
bool ChunkReader::CanContinue() const { return !stream.Error() && !EngineStopFlag::IsRaised(); }

std::optional<int32_t> ChunkReader::ReadSection(uint8_t tag) {
  // The tag's byte is consumed even when it does not match, so a caller cannot try another tag at
  // the same place.
  if (stream.ReadByte() != tag) return std::nullopt;
  return stream.ReadInt32();
}

std::optional<int> ChunkReader::ReadRecordSection(uint8_t tag, int nominalSize) {
  const std::optional<int32_t> size = ReadSection(tag);
  // A table of record sizes may itself hold 0, which must not reach the division.
  if (!size || *size < 0 || nominalSize == 0) return std::nullopt;
  // Rounds down: with a nominal size of 184, an announced 368 gives 2 records, and so does 400.
  return *size / nominalSize;
}

std::optional<int> ChunkReader::ReadCount() {
  const int count = stream.ReadInt16();
  if (count < 0) return std::nullopt;
  return count;
}

}  // namespace loomcast
