// The one result type of pictures, image files and picture filters.
#pragma once

namespace loomcast {

enum class ImageStatus {
  Done = 0,
  ReadFailure = 1,
  OutOfMemory = 2,
  NotSupported = 3,
  /// A bad header or signature, refused content, or a stream failure inside a header.
  NotThisFormat = 4,
  CannotOpen = 5,
  UnknownCompression = 6,
  NoPalette = 7,
  NoFileBound = 8,
  /// Also an empty rectangle.
  BadArguments = 9,
  WriteFailure = 11,
  /// The engine stop flag was raised.
  Stopped = 12,
  TiffNotAccepted = 29,
  /// A TIFF value is unreadable or a required tag is missing.
  TiffBadTag = 30,
};

}  // namespace loomcast
