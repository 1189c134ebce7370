// The sample transitions, in two volumes, with their pictures and sounds. They are for the
// demonstration and the tests, and no part of the add-in.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/transition_writer/transition_writer.h"

namespace loomcast::samples {

struct Sample {
  std::string fileName;
  transition_writer::Transition transition;
};

std::vector<Sample> MakeSamples();

struct WrittenSamples {
  std::vector<std::string> files;      ///< Relative to the player's folder.
  std::optional<std::string> failure;  ///< The folder or file that could not be made.
  bool failedOnFolder = false;
  std::string reason;  ///< In the system's words.

  explicit operator bool() const { return !failure; }
};

/// Fills "Transitions" and "Sounds" in the player's folder, and makes whichever of them and of the
/// folders above them is missing. Stops at the first failure.
[[nodiscard]] WrittenSamples WriteSamples(std::string_view playerFolder);

/// A path from the command line as the engine takes it: Windows accepts either separator, and the
/// engine's paths use backslashes.
inline std::string EnginePath(std::string path) {
  std::ranges::replace(path, '/', '\\');
  return path;
}

}  // namespace loomcast::samples
