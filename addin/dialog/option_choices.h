// The options dialog without its window: the background and the images that a style lets the user
// replace. It works on copies, so that cancelling changes nothing.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "addin/tag_state.h"
#include "addin/transition/transition_file.h"

namespace loomcast {

bool OffersBackground(const TransitionStyleInfo& style);
bool OffersImages(const TransitionStyleInfo& style);

struct OptionChoices {
  enum class BackgroundKind { None, Colour, Picture };

  OptionChoices(const TagState& tags, const TransitionStyleInfo& style);

  /// The chosen picture's path; empty while the background is still a colour, or nothing.
  std::string_view BackgroundPicture() const;
  void StoreIn(TagState& tags) const;

  /// `None` when the tag is empty or the style offers no background; it cannot change then.
  BackgroundKind backgroundKind = BackgroundKind::None;
  Pixel colour;
  /// The tag's text until a picture is chosen. It counts unless the kind is `Colour`.
  std::string background;
  /// An empty one is not used, and cannot be chosen.
  std::array<std::string, kImageSlots> images;
};

}  // namespace loomcast
