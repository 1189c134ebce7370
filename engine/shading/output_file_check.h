// The checks made before a frame is rendered into a file: that the names are there, that a picture
// rendered over does not overwrite itself, that its source can be read, and that the disk has room.
#pragma once

#include <cstdint>
#include <string>

#include "engine/image/pixel_format.h"

namespace loomcast {

enum class OutputFileKind : uint16_t {
  Plain = 0,
  /// A new file rendered over a source picture.
  OverSource = 3,
  /// The source picture itself, rendered over in place.
  ReplaceSource = 4,
};

/// What the host's file writer will store, which decides the estimate of the room it needs.
enum class OutputWriterCode : int32_t {
  Other = 0,
  Packed = 22,
  PackedAlso = 45,
  Movie = 46,
};

struct FrameOutputFile {
  std::string folder;  ///< Ends with a separator.
  std::string name;
  std::string extension;  ///< With its dot.

  std::string Path() const { return folder + name + extension; }
};

struct FrameOutputDescriptor {
  FrameOutputFile target;
  FrameOutputFile source;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerPixel = 4;  ///< 1, 2, 3 or 4.
  OutputFileKind kind = OutputFileKind::Plain;
  PixelCode outputFormat = PixelCode::Argb32;
  /// The target is kept as it is: no room is needed.
  bool keepTarget = false;
  OutputWriterCode writer = OutputWriterCode::Other;
  /// The frame is written whole beside the target first, in 32 bits, and the target made from it.
  bool staged = false;
};

enum class OutputFileCheck : int32_t {
  Ok = 0,
  NoSourceName = -2,
  NoTargetName = -3,
  SourceUnreadable = 3,
  SourceNotRewritable = 8,  ///< Its rows cannot be rewritten where they lie.
  DiskFull = 9,
  TargetIsSource = 10,
};

/// The bytes a writer needs for the frame, headers included, and a staged copy of it.
int64_t OutputBytesNeeded(const FrameOutputDescriptor& descriptor);

/// The first check that fails. With `takeSourceSize` the descriptor takes the source's size and
/// bytes per pixel.
[[nodiscard]] OutputFileCheck CheckOutputFile(FrameOutputDescriptor& descriptor,
                                              bool takeSourceSize);

}  // namespace loomcast
