// Reading an OBJECT block: KEYFRAME lines, each but the last followed by an INTERVAL block.
#pragma once

#include "engine/script/reader/interval_reader.h"

namespace loomcast {

/// Adds to the object's script, up to ENDOBJECT or the end of the text.
[[nodiscard]] bool ReadObjectBlock(ScriptLines& lines, ObjectId object,
                                   const ScriptDialect& dialect);

}  // namespace loomcast
