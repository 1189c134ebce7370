// Reading the body of an INTERVAL block: a duration, and commands with their parameter lines.
#pragma once

#include "engine/scene/ids.h"
#include "engine/script/text/script_lines.h"

namespace loomcast {

/// What the head of a script says about how the rest is to be read.
struct ScriptDialect {
  int version = 0;
  double unitsScale = 1;  ///< Scene units in one unit of the text.
};

/// Fills the object's current interval, up to ENDINTERVAL or the end of the text. Unknown commands
/// are skipped. False when a parameter cannot be read or the text ends inside a command.
[[nodiscard]] bool ReadInterval(ScriptLines& lines, ObjectId object, const ScriptDialect& dialect);

}  // namespace loomcast
