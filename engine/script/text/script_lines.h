// The lines of a script that say something: comments and lines without a token never show.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/byte_stream.h"
#include "engine/core/text.h"

namespace loomcast {

/// Valid until the next line is read.
struct ScriptLine {
  std::string_view text;       ///< All of it, with its newline.
  std::string_view keyword;    ///< The first token.
  std::string_view arguments;  ///< What follows the keyword.

  [[nodiscard]] bool Is(std::string_view word) const { return EqualsIgnoringCase(keyword, word); }
};

class ScriptLines {
 public:
  /// A line longer than its block allows arrives in pieces, each a line of its own.
  static constexpr size_t kLongLine = 1023;
  static constexpr size_t kShortLine = 255;

  explicit ScriptLines(ByteStream& stream) : stream_(stream) {}

  /// Nothing at the end of the text, or once the engine's stop flag is raised.
  [[nodiscard]] std::optional<ScriptLine> Next(size_t maxLength = kLongLine);

  /// Has `Next` give the last line again.
  void PushBack() { pushedBack_ = true; }

  /// Reads up to and with the first line that has one of these keywords, or to the end.
  void SkipTo(std::initializer_list<std::string_view> keywords, size_t maxLength = kLongLine);

  /// Whether reading ended because it was told to stop.
  [[nodiscard]] bool WasAborted() const { return aborted_; }

 private:
  ByteStream& stream_;
  std::string text_;
  bool pushedBack_ = false;
  bool aborted_ = false;
};

}  // namespace loomcast
