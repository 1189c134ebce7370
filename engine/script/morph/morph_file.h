// The morph file, from which the Met commands of a script take their records. A host that has one
// opens it before it reads the script; the reader closes it. Without it, Met commands are dropped.
//
// The file is a series of little-endian blocks:
//
//   u16 record number, u16 unused, i16 entry count, and for each entry
//   i16 tag, 3 x f32 direction, 3 x f32 base, u16 vertex, u16 unused.
//
// A block that is cut short or has a negative count ends the series.
#pragma once

#include <memory>
#include <string_view>

#include "engine/core/byte_stream.h"
#include "engine/script/morph/morph_record.h"

namespace loomcast {

/// Both close the morph file that was open. The blocks of a stream start where it stands.
[[nodiscard]] bool OpenMorphFile(std::string_view path);
void OpenMorphFile(std::unique_ptr<ByteStream> stream);

/// Whether one was open.
bool CloseMorphFile();

/// Makes a record for the object from the next block with this number, going round to the file's
/// start if need be, and lists its vertices as morphed. None without such a block, or for an empty
/// one.
[[nodiscard]] MorphHandle ReadMorphRecordFromFile(int number, ObjectId object);

}  // namespace loomcast
