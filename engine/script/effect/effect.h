// The mesh effects of a script, of which the page turn is the only one.
#pragma once

#include <span>
#include <string>

#include "engine/scene/ids.h"
#include "engine/script/effect/page_turn_params.h"

namespace loomcast {

/// The segments in half a turn of the finest curl.
inline constexpr int kFinestCurl = 18;

/// Turns the page with the finest curl that fits it. False when none does.
bool ApplyEffect(ObjectId page, const PageTurnParams& params, double t);

/// Adds the page turn that the lines of an effect block describe to the object's script.
void SetEffectParamsFromText(ObjectId page, std::span<const std::string> lines);

}  // namespace loomcast
