// Writes scene files, for tests and sample transitions. See scene.h for how to describe a scene.
//
// The engine only reads these files. The writer shares no code with the loader's codecs, so each
// checks the other. It is not part of the add-in.

#pragma once

#include <cstdint>
#include <vector>

#include "tools/scene_writer/scene.h"

namespace loomcast::scene_writer {

using Bytes = std::vector<uint8_t>;

enum class Layout { Current, Old };

/// The default is the newest format, which holds everything. What the others lose:
/// - Digits below 8 have no materials. A face shows one of the first 16 pictures, and a node has
///   at most one reflection of kind SphereMap and one of another kind.
/// - The old layout has only bulbs and picture files, and no smooth edges, unlit objects or
///   blackout candidates. From digit 8 on it has no textures either.
struct Format {
  int digit = 9;  ///< 5 to 9.
  Layout layout = Layout::Current;
};

enum class ChunkType : int16_t {
  RecordCounts = 1,
  Settings = 2,
  Models = 3,
  BackgroundColour = 4,
  OldPictures = 5,
  Fog = 6,
  RenderSettings = 7,
  Splines = 8,
  Cameras = 9,
  Pictures = 10,
  Materials = 11,
  Lights = 12,
  Objects = 13,
};

struct Chunk {
  ChunkType type;
  Bytes body;
};

/// A scene file in pieces, for tests that drop, reorder or damage them.
struct ChunkFile {
  /// The body of the first chunk of that type, which must exist.
  Bytes& Body(ChunkType type);
  void Remove(ChunkType type);
  /// The header, the tables and the chunks, in that order.
  Bytes Join() const;

  int digit = 9;
  int16_t marker = -7;
  std::vector<uint16_t> recordSizes;
  std::vector<Chunk> chunks;
};

/// Both throw `std::invalid_argument` for a name or picture that the format cannot hold.
ChunkFile EncodeChunks(const Scene& scene, Format format = {});
Bytes Encode(const Scene& scene, Format format = {});

}  // namespace loomcast::scene_writer
