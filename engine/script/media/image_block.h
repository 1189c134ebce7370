// The IMAGE and BUFFER blocks of a script, each of which gives a picture a media source.
// Both readers start after the block's heading, and read up to and with ENDIMAGE or ENDBUFF.
#pragma once

#include <memory>

#include "engine/script/media/media_source.h"
#include "engine/script/text/script_lines.h"

namespace loomcast {

/// Adds a source for the picture that has this number in the scene file. The block of a picture
/// that the scene lacks is skipped, which is no failure.
[[nodiscard]] bool ReadImageBlock(ScriptLines& lines, int pictureNumber, int version);

/// The source, bound to nothing. Null when the block names no kind of source or has an unreadable
/// frame number, when media sources are switched off, and when reading is stopped.
[[nodiscard]] std::unique_ptr<MediaSource> ReadMediaSourceBlock(ScriptLines& lines, int version);

}  // namespace loomcast
