// What the dialogs' drop-down lists have in common.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace loomcast {

/// What a list shows.
struct ListView {
  std::vector<std::string> entries;
  std::optional<size_t> selected;
};

/// The language of the lists: their fixed entries, and the order of all the others.
struct ListLanguage {
  std::string noTransition, randomTransition;
  std::string noSound, otherSound, matchingSound;
  bool (*comesBefore)(const std::string&, const std::string&);
};

}  // namespace loomcast
