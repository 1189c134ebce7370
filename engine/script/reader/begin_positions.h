// Begin-position files, which put the objects, lights and cameras of the scene, found by name,
// where a script expects them to start.
#pragma once

#include "engine/core/byte_stream.h"

namespace loomcast {

enum class BeginPositionsResult {
  Failed = 0,  ///< The stream does not even hold a version.
  /// Something was applied, or the file was ignored or cut short. What came before the cut stays.
  Done = 1,
  NothingDiffered = 2,
};

/// Entries are applied from the first that differs from the scene on. The file is ignored when its
/// version is unknown, or two objects of the scene share a name.
[[nodiscard]] BeginPositionsResult LoadBeginPositions(ByteStream& stream);

}  // namespace loomcast
