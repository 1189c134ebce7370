/*
 * Keeps one table that outlives the loads feeding it, and tests at lookup, not at entry, whether a
 * stored handle still resolves to a picture.
 */
#include "engine/scene_file/picture_table.h"

namespace loomcast {
namespace {

constinit PictureTable loadedPictureTable;

}  // namespace

void BuildLoadedPictureTable(const PictureTable& loaded) {
  for (int number = 0; number < PictureTable::kSize; ++number)
    loadedPictureTable.Enter(number, loaded.At(number));
}

ImageHandle GetTableImageHandle(int number) {
  const ImageHandle picture = loadedPictureTable.At(number);
  return ResolveImageHandle(picture) ? picture : ImageHandle();
}

}  // namespace loomcast
