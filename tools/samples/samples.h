// The sample transitions, in two volumes, with their pictures and sounds. They are for the
// demonstration and the tests, and no part of the add-in.
#pragma once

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

/// Fills "Transitions" and "Sounds" in the player's folder, and makes any of the three that is
/// missing.
[[nodiscard]] bool WriteSamples(std::string_view playerFolder);

}  // namespace loomcast::samples
