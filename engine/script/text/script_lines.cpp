/*
 * Hands out the script lines that hold a token, as views into one shared buffer, so a pushed-back
 * line is tokenised again from what the buffer still holds.
 */
#include "engine/script/text/script_lines.h"

#include <algorithm>
#include <utility>

#include "engine/core/stop_flag.h"
#include "engine/script/text/tokenizer.h"

namespace loomcast {

std::optional<ScriptLine> ScriptLines::Next(size_t maxLength) {
  while (true) {
    if (!std::exchange(pushedBack_, false)) {
      if (stream_.Error()) return std::nullopt;
      text_ = stream_.ReadLine(maxLength);
    }
    // The stop is remembered even if the flag falls again, and it withholds a pushed-back line
    // too.
    aborted_ = aborted_ || EngineStopFlag::IsRaised();
    if (aborted_) return std::nullopt;

    std::string_view rest = text_;
    if (const auto keyword = ReadToken(rest)) return ScriptLine{text_, *keyword, rest};
  }
}

void ScriptLines::SkipTo(std::initializer_list<std::string_view> keywords, size_t maxLength) {
  while (const auto line = Next(maxLength)) {
    if (std::ranges::any_of(keywords, [&](std::string_view word) { return line->Is(word); })) break;
  }
}

}  // namespace loomcast
