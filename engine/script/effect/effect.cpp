/*
 * Turns a page by trying coarser and coarser curls until one is accepted, and records page turns
 * read from text as commands.
 */
#include "engine/script/effect/effect.h"

#include "engine/script/edit/recording.h"
#include "engine/script/effect/page_turn.h"

namespace loomcast {

bool ApplyEffect(ObjectId page, const PageTurnParams& params, double t) {
  // Tries 18, 13, 9, 6, 4, 3 and 2 segments, as the division rounds down.
  for (int segments = kFinestCurl; segments >= 2; segments = segments * 3 / 4) {
    if (ApplyPageTurn(page, params, t, segments)) return true;
  }
  return false;
}

void SetEffectParamsFromText(ObjectId page, std::span<const std::string> lines) {
  AppendCommand(page, {.code = MotionCommandCode::PageTurn,
                       .flags = MotionFlag::NeedsBaseModel,
                       .pageTurn = ParsePageTurnParams(lines)});
}

}  // namespace loomcast
