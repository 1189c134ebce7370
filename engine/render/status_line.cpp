/*
 * Swaps a short text in and out through one saved slot, which the first Push fills and Pop
 * empties.
 */
#include "engine/render/status_line.h"

#include <utility>

namespace loomcast {

void StatusLine::Push(std::string_view text) {
  if (!saved_) saved_ = text_;
  text_ = text.substr(0, kLength);
}

void StatusLine::Pop() {
  if (!saved_) return;
  text_ = std::move(*saved_);
  saved_.reset();
}

StatusLine& GetStatusLine() {
  static StatusLine line;
  return line;
}

}  // namespace loomcast
