// Random transitions: the files of a volume in turn from a random start, each in a random
// direction.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "addin/tag_state.h"
#include "addin/transition/transition_folder.h"

namespace loomcast {

class RandomList {
 public:
  /// Nothing when the volume has no file. The add-in's seed is the time in seconds.
  [[nodiscard]] static std::optional<RandomList> BuildRandomList(const TransitionFolder& folder,
                                                                 std::string_view volume,
                                                                 uint32_t seed);

  /// Sets the transition, background, images and sound of `tags` from the next file. One that has
  /// gone, or has no directions, uses up its turn and changes nothing.
  void PickNextRandomTransition(TagState& tags, bool useDefaultSound = true);

 private:
  RandomList(const TransitionFolder& folder, std::vector<std::string> fileNames, uint32_t seed);

  TransitionFolder folder_;
  std::vector<std::string> fileNames_;
  std::mt19937 random_;
  size_t next_;
};

}  // namespace loomcast
