/*
 * Adds one blank texture coordinate to each corner in a range. A call first checks the layout and
 * reserves memory, then opens a block of blanks behind the range's existing coordinates, and last
 * spreads those coordinates out over it. Corners hold offsets into the model's run, so the corners
 * behind the block are renumbered as well as the widened ones.
 */
#include "engine/scene/geometry/texture_layers.h"

#include <algorithm>

#include "engine/scene/geometry/faces.h"
#include "engine/scene/geometry/runs.h"

namespace loomcast {
namespace {

/// Where the coordinates of the last polygon before `polygon` that has any end.
size_t EndOfEarlierCoords(ModelId model, int polygon) {
  size_t end = 0;
  for (const Face face : ModelFaces(model)) {
    if (face.index >= polygon) break;
    // A polygon without slots or corners has no end to report. One whose first corner starts at 6,
    // with 2 slots and 4 corners, ends at 6 + 2 * 4 = 14.
    if (face.polygon.slotCount != 0 && !face.corners.empty()) {
      end = face.corners[0].firstTextureCoord + face.polygon.slotCount * face.corners.size();
    }
  }
  return end;
}

bool AreConsecutive(std::span<const CornerRecord> corners, size_t layers) {
  return std::ranges::adjacent_find(corners,
                                    [layers](const CornerRecord& a, const CornerRecord& b) {
                                      return b.firstTextureCoord != a.firstTextureCoord + layers;
                                    }) == corners.end();
}

/// Inserts blank coordinates, keeping every corner with its own.
void InsertTextureCoords(ModelId model, size_t position, size_t count) {
  const size_t oldCount = GetModel(model).textureCoordCount;
  ResizeRun<TextureCoordRecord>(model, position, oldCount + count);
  if (position == oldCount) return;
  for (CornerRecord& corner : EditModelCorners(model)) {
    if (corner.firstTextureCoord >= position)
      corner.firstTextureCoord += static_cast<uint32_t>(count);
  }
}

}  // namespace

bool AddCornerTextureCoords(ModelId model, int polygon, int corner, int count, int layers) {
  const ModelRecord* record = ModelRecordAt(model);
  if (!record || corner < 0 || count < 0 || layers < 0 || count > record->cornerCount - corner)
    return false;
  if (count == 0) return true;
  const auto added = static_cast<size_t>(count);
  const std::span<CornerRecord> corners =
      StoredRun<CornerRecord>(*record).subspan(static_cast<size_t>(corner), added);

  // Find the coordinates that the corners have, or where they would have them.
  const size_t total = record->textureCoordCount;
  // `layers` counts for nothing while the model has no coordinates at all.
  const size_t had = total == 0 ? 0 : static_cast<size_t>(layers);
  const size_t start = total == 0 ? 0
                       : had != 0 ? corners[0].firstTextureCoord
                                  : EndOfEarlierCoords(model, polygon);
  // Dividing keeps `had * added` from overflowing: with 10 in total, a start of 4 and 3 corners,
  // at most 2 layers fit.
  if (start > total || had > (total - start) / added) return false;
  if (had != 0 && !AreConsecutive(corners, had)) return false;

  // This is the last step that can fail, so it precedes every change; `ResizeRun` ignores a failed
  // resize.
  if (!ReserveRecords<TextureCoordRecord>(added)) return false;
  InsertTextureCoords(model, start + had * added, added);

  // Spread them out, from the last down, with a blank one after each corner's.
  const auto coords = EditModelTextureCoords(model).subspan(start);
  // Going upwards would overwrite coordinates that have yet to move. Two corners with 2 layers
  // each go from A0 A1 B0 B1 to A0 A1 blank B0 B1 blank.
  for (size_t index = added; index-- > 0;) {
    const auto own = coords.subspan(index * had, had);
    const auto moved = coords.subspan(index * (had + 1), had + 1);
    if (index != 0) std::ranges::copy_backward(own, moved.end() - 1);
    moved.back() = {};
    corners[index].firstTextureCoord = static_cast<uint32_t>(start + index * (had + 1));
  }
  return true;
}

bool AddTextureCoordLayer(ModelId model, int layers) {
  const ModelRecord& record = GetModel(model);
  return record.textureCoordCount == int64_t{layers} * record.cornerCount &&
         AddCornerTextureCoords(model, 0, 0, record.cornerCount, layers);
}

}  // namespace loomcast
