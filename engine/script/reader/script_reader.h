// Reading the text of a scene script, which animates the objects of the scene that is in memory.
// docs/scene-script.md describes the language.
#pragma once

#include "engine/core/byte_stream.h"

namespace loomcast {

/// Replaces the script by the one in `stream`. It is active afterwards if the text began one.
/// A failure leaves no script; the objects keep what the text did to them up to there.
[[nodiscard]] bool ReadScript(ByteStream& stream);

/// Loads the scene, if one is given, and then reads the script, if one is given.
[[nodiscard]] bool LoadScriptFromStream(ByteStream* sceneStream, ByteStream* scriptStream,
                                        TextEncoding encoding = TextEncoding::Plain);

}  // namespace loomcast
