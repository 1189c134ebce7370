// Object files: one object that stands on its own, with its mesh, spline shape, materials and
// references to their pictures. They are the targets of morphs, which read back only the shape.

#pragma once

#include <optional>

#include "engine/core/byte_stream.h"
#include "engine/core/file_path.h"
#include "engine/scene/ids.h"
#include "engine/scene_file/records/record_format.h"

namespace loomcast {

/// Writes the object with its world matrix. False for an object that is not in use or has more
/// than 255 materials, and when a write fails, which leaves a partial file. May change the
/// viewport, as `RefreshLivePictures` does.
[[nodiscard]] bool WriteObjectFile(ByteStream& stream, ObjectId object);
[[nodiscard]] bool SaveObjectFile(const FilePath& path, ObjectId object);

/// The format of the file's records. Nothing when the stream is too short for a header.
[[nodiscard]] std::optional<RecordFormat> ReadObjectFileHeader(ByteStream& stream);

enum class ShapeLoadStatus {
  Done = 0,
  NotStored = -1,
  Damaged = -2,
  NoShape = -4,
};

/// Reads the file's spline shape into `shape`: a stored one, which keeps its owner, or
/// `kScratchShape` of an open build, which stays open. A stored shape changes only on `Done`.
[[nodiscard]] ShapeLoadStatus LoadObjectFileShape(ByteStream& stream, RecordFormat format,
                                                  ShapeId shape);

}  // namespace loomcast
