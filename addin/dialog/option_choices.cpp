/*
 * Copies the replaceable pictures and background out of a slide's tags, sorts the background into
 * colour or picture by trying to parse it, and writes the result back on request.
 */
#include "addin/dialog/option_choices.h"

#include <algorithm>

namespace loomcast {

bool OffersBackground(const TransitionStyleInfo& style) { return style.background.present; }

bool OffersImages(const TransitionStyleInfo& style) {
  return std::ranges::any_of(style.imageSlots,
                             [](const ImageSlotRecord& slot) { return !slot.label.IsEmpty(); });
}

OptionChoices::OptionChoices(const TagState& tags, const TransitionStyleInfo& style)
    : background(tags.background) {
  std::ranges::copy(tags.images, images.begin());
  // Returning here leaves the kind at None but keeps the text, so StoreIn writes the same
  // background back.
  if (!OffersBackground(style) || background.empty()) return;
  const std::optional<Pixel> parsed = ParseBackgroundColour(background);
  backgroundKind = parsed ? BackgroundKind::Colour : BackgroundKind::Picture;
  colour = parsed.value_or(Pixel{});
}

std::string_view OptionChoices::BackgroundPicture() const {
  // The view points into `background`, so it lasts only until that string changes.
  return ParseBackgroundColour(background) ? std::string_view() : background;
}

void OptionChoices::StoreIn(TagState& tags) const {
  tags.background =
      backgroundKind == BackgroundKind::Colour ? FormatBackgroundColour(colour) : background;
  std::ranges::copy(images, tags.images.begin());
}

}  // namespace loomcast
