/*
 * Makes the two things a morph test needs: the bytes of a morph file, written block by block, and
 * an object with a spline shape, which is loaded as a scene and then found by name.
 */
#include "tests/support/script/morph_files.h"

#include <cstdlib>

#include "engine/core/memory_stream.h"
#include "engine/scene/object/object_table.h"
#include "tests/support/scene_file/scene_loading.h"

namespace loomcast {

std::vector<uint8_t> MakeMorphFile(const std::vector<MorphBlock>& blocks) {
  // A reader that uses one of these fields gets this value instead of a harmless zero.
  constexpr uint16_t kUnused = 0xABCD;
  MemoryStream file;
  for (const MorphBlock& block : blocks) {
    file.WriteUInt16(block.number);
    file.WriteUInt16(kUnused);
    // With three entries and a claimed count of 5, the file says 5 but holds three, which lets a
    // test try a count that does not match.
    file.WriteInt16(block.claimedCount.value_or(block.entries.size()));
    for (const MorphDisplacement& entry : block.entries) {
      file.WriteInt16(entry.tag);
      file.WriteVector(entry.direction);
      file.WriteVector(entry.base);
      file.WriteUInt16(entry.vertex);
      file.WriteUInt16(kUnused);
    }
  }
  return {file.WrittenBytes().begin(), file.WrittenBytes().end()};
}

ObjectId AddSplineSheet(std::string_view name, int size) {
  scene_writer::Scene scene;
  scene.AddSpline(std::string(name), scene_writer::SplineSheet(size, size));
  if (!OpenScene(scene)) std::abort();
  return FindObjectByName(name);
}

}  // namespace loomcast
