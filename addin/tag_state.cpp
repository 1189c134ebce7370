/*
 * Converts between the text of the slide tags and the values that the code works with, and holds
 * the one tag state that its users share by reference. The parsers take any text and fall back to
 * a default or to nothing.
 */
#include "addin/tag_state.h"

namespace loomcast {

void TagState::ClearTransition() {
  // The sound, the selected volume and the timing stay as they are.
  transition = options = {};
  background = {};
  images = {};
}

TagState& GetTagState() {
  static TagState state;
  return state;
}

TransitionTag TransitionTag::Parse(std::string_view text) {
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return {std::string(text)};
  return {std::string(text.substr(0, blank)), ParseInteger(text.substr(blank)).value_or(0)};
}

std::string TransitionTag::Format() const { return fileName + ' ' + FormatInteger(direction); }

std::string_view SpeedWord(Speed speed) {
  return speed == Speed::Slow ? "Slow " : speed == Speed::Fast ? "Fast " : "Medium ";
}

Speed ParseSpeed(std::string_view options) {
  if (options.find("Slow") != std::string_view::npos) return Speed::Slow;
  return options.find("Fast") != std::string_view::npos ? Speed::Fast : Speed::Medium;
}

std::optional<Pixel> ParseBackgroundColour(std::string_view text) {
  if (text.find(',') == std::string_view::npos) return std::nullopt;
  Pixel colour;
  // "255,128,0" gives up one number a round, along with the separators after it. Text left after
  // the third means no colour.
  for (uint8_t* channel : {&colour.red, &colour.green, &colour.blue}) {
    const std::optional<int32_t> number = TakeInteger(text);
    if (!number) return std::nullopt;
    *channel = static_cast<uint8_t>(*number);
    // When nothing but separators remains, the search gives `npos`; the minimum turns that into
    // the whole length, which `remove_prefix` needs.
    text.remove_prefix(std::min(text.find_first_not_of(", "), text.size()));
  }
  return text.empty() ? std::optional(colour) : std::nullopt;
}

std::string FormatBackgroundColour(Pixel colour) {
  return FormatInteger(colour.red) + ',' + FormatInteger(colour.green) + ',' +
         FormatInteger(colour.blue);
}

}  // namespace loomcast
