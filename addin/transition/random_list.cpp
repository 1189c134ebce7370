/*
 * Deals out a volume's transitions from a list of names taken once, when the list is built. Each
 * pick opens its file anew, so a file may have vanished by then.
 */
#include "addin/transition/random_list.h"

#include <utility>

namespace loomcast {

std::optional<RandomList> RandomList::BuildRandomList(const TransitionFolder& folder,
                                                      std::string_view volume, uint32_t seed) {
  std::vector<std::string> fileNames = folder.ListVolumeMembers(volume);
  if (fileNames.empty()) return std::nullopt;
  return RandomList(folder, std::move(fileNames), seed);
}

// `fileNames` must not be empty, or the modulus divides by zero; `BuildRandomList` sees to that.
// `next_` draws from `random_`, which must stay declared before it.
RandomList::RandomList(const TransitionFolder& folder, std::vector<std::string> fileNames,
                       uint32_t seed)
    : folder_(folder),
      fileNames_(std::move(fileNames)),
      random_(seed),
      next_(random_() % fileNames_.size()) {}

void RandomList::PickNextRandomTransition(TagState& tags, bool useDefaultSound) {
  const std::string& fileName = fileNames_[next_];
  next_ = (next_ + 1) % fileNames_.size();

  TransitionFile file;
  const int directions = folder_.Open(fileName, file) ? file.CountDirections() : 0;
  if (directions == 0) return;
  // This empties the sound, so the default sound has to be set after it.
  file.ReadDefaultAssets(tags);
  tags.transition = TransitionTag{fileName, static_cast<int32_t>(random_() % directions)}.Format();
  if (useDefaultSound) tags.sound = file.Header().defaultSound.View();
}

}  // namespace loomcast
